// Images are judged by the size their header declares before anything is decoded: a side over
// the caller's limit is refused naming the image and the limit, a file over the image file limit
// is refused before it is read, and what passes decodes to RGBA8 in the rows order asked for.

#include "engine/ImageData.h"

#include "engine/FileLimits.h"
#include "support/PngFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <span>

using Glimmerstack::ImageData;
using Glimmerstack::ImageLoadResult;
using Glimmerstack::ImageLoadStatus;
using Glimmerstack::ImageRows;
using testsupport::PngDeclaring;
using testsupport::PngRgba;
using testsupport::TempDir;

namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string OpaqueGrey(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 128);
    return PngRgba(w, h, rgba);
}

// 1 x 2: red over blue.
std::string RedOverBlue() { return PngRgba(1, 2, {255, 0, 0, 255, 0, 0, 255, 255}); }

std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A 2 x 2 grey JPEG whose four Huffman tables (each in its own DHT segment) hold one symbol of
// length 1; the first starts at byte 0xb1.
const char* const kTinyJpegHex =
    "ffd8ffe000104a46494600010100000100010000ffdb004300030202020202030202020303030304060404040404080606050609080a0a0908"
    "09090a0c0f0c0a0b0e0b09090d110d0e0f101011100a0c12131210130f101010ffdb00430103030304030408040408100b090b101010101010"
    "1010101010101010101010101010101010101010101010101010101010101010101010101010101010101010ffc000110800020002030111"
    "00021101031101ffc40014000100000000000000000000000000000009ffc40014100100000000000000000000000000000000ffc40014010100"
    "000000000000000000000000000005ffc40014110100000000000000000000000000000000ffda000c03010002110311003f0036898f7fffd9";

// A 4 x 4 grey progressive JPEG: tables defined between its scans.
const char* const kProgressiveJpegHex =
    "ffd8ffe000104a46494600010100000100010000ffdb0043000302020302020303030304030304050805050404050a070706080c0a0c0c0b"
    "0a0b0b0d0e12100d0e110e0b0b1016101113141515150c0f171816141812141514ffc2000b080004000401011100ffc40014000100000000"
    "000000000000000000000002ffda00080101000000011fffc400161001010100000000000000000000000000010011ffda00080101000105"
    "020cbfffc40014100100000000000000000000000000000000ffda0008010100063f027fffc4001810010100030000000000000000000000"
    "000111002131ffda0008010100013f21330bd5db73ffda00080101000000107fffc400181001010101010000000000000000000000012111"
    "3100ffda0008010100013f10408868d6aab57961c0c081efffd9";

// The tiny JPEG with its first component's scan decoding with DC table `dc`.
std::string TinyJpegScanningWithDcTable(int dc) {
    std::string jpeg = FromHex(kTinyJpegHex);
    jpeg[0x10f] = static_cast<char>(dc << 4);
    return jpeg;
}

// The tiny JPEG with its first table holding 1 + `at15` + `at16` symbols: codes of length 15 and
// 16 still fit beside the one of length 1, so only the count of symbols is wrong past 256.
std::string TinyJpegWithSymbols(int at15, int at16) {
    std::string jpeg = FromHex(kTinyJpegHex);
    const std::size_t dht = 0xb1;
    const std::size_t symbols = 1 + static_cast<std::size_t>(at15 + at16);
    const std::size_t length = 2 + 1 + 16 + symbols;
    jpeg[dht + 2] = static_cast<char>(length >> 8);
    jpeg[dht + 3] = static_cast<char>(length & 0xFF);
    jpeg[dht + 5 + 14] = static_cast<char>(at15);
    jpeg[dht + 5 + 15] = static_cast<char>(at16);
    return jpeg.insert(dht + 5 + 16 + 1, std::string(symbols - 1, '\0'));
}

}  // namespace

TEST(ImageData, SidesAreJudgedFromTheHeaderBeforeDecoding) {
    struct Case {
        const char* what;
        std::string bytes;
        int maxSide;
        ImageLoadStatus status;
        std::string message;
    };
    const Case cases[] = {
        {"within the limit", OpaqueGrey(3, 2), 8, ImageLoadStatus::Loaded, ""},
        {"a side at the limit", OpaqueGrey(8, 1), 8, ImageLoadStatus::Loaded, ""},
        {"a side one over", OpaqueGrey(9, 1), 8, ImageLoadStatus::Refused, "pic is 9 x 1 pixels, over the 8 pixel limit for a side"},
        {"a header declaring 16384 x 16384", PngDeclaring(16384, 16384), 4096, ImageLoadStatus::Refused,
         "pic is 16384 x 16384 pixels, over the 4096 pixel limit for a side"},
        {"a tall header", PngDeclaring(16, 40000), 8192, ImageLoadStatus::Refused,
         "pic is 16 x 40000 pixels, over the 8192 pixel limit for a side"},
        {"a small header whose data is cut", PngDeclaring(4, 4), 8, ImageLoadStatus::Undecodable, ""},
        {"no image at all", "LUT_3D_SIZE 2\n", 8, ImageLoadStatus::Undecodable, ""},
        {"nothing", "", 8, ImageLoadStatus::Undecodable, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageData image;
        image.name = "kept";
        const ImageLoadResult result = Glimmerstack::DecodeImageWithin(Bytes(c.bytes), "pic", c.maxSide, ImageRows::TopFirst, image);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(image.name, "kept");
        const bool loaded = c.status == ImageLoadStatus::Loaded;
        EXPECT_EQ(image.channels, loaded ? 4 : 0);
        EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width * image.height * 4));
        EXPECT_EQ(image.pixels.empty(), !loaded);
    }
}

// The installed decoder writes a Huffman table of more than 256 symbols past its end, over its
// own state, and decodes a scan with a table nobody defined from whatever memory held: such a
// JPEG is refused before the decoder reads it. The cases of stray bytes, fill bytes, a cut table
// and a scan on tables 2 and 3 are what a fuzzer with an instrumented decoder found.
TEST(ImageData, JpegsTheDecoderWouldMisreadAreRefusedUndecoded) {
    struct Case {
        const char* what;
        std::string bytes;
        ImageLoadStatus status;
    };
    const Case cases[] = {
        {"the tiny JPEG", FromHex(kTinyJpegHex), ImageLoadStatus::Loaded},
        {"a table of 256 symbols", TinyJpegWithSymbols(255, 0), ImageLoadStatus::Loaded},
        {"a table of 258 symbols", TinyJpegWithSymbols(255, 2), ImageLoadStatus::Undecodable},
        {"a progressive JPEG", FromHex(kProgressiveJpegHex), ImageLoadStatus::Loaded},
        {"a scan on DC table 2, never defined", TinyJpegScanningWithDcTable(2), ImageLoadStatus::Undecodable},
        {"a scan on tables 2 and 3, never defined", FromHex("ffd8ffe000104a46494700fffeffffff00020000ffdb00430003020202020203025115010000030304060404040404080606494700010100000100010000ffdb0043000302020609080a0a090809090a0c0f0c0a0b0e0b09090d110d10c510101010101010101010101010101010101010101010ffc00011080061000203011100021101031101ffc40014000100000000000000000000000000000009ffc40014100100000000000000000000000000000000ffc40014010100000000000000000000000000000005ffc40014110100000000000000000000000000000000ffda000c03012002110331004c0000000000000000000000000000007a0000000000000000000000005b00000000000500000000000000000000000000002b00000000000000ffc40014010100030000000000000100000000d9"), ImageLoadStatus::Undecodable},
        {"a table after stray bytes the decoder looks past", FromHex("ffd8ffe000104a4649040605060404080609080a0a090809090a0c0f0c0a0b0e0b09090d110d0e0f101011100a0c12131210130f101010ffdb00430103030304030408040408100b090b1010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010ffc00011080002000203011100021101031101ffc400140001000000000000ffffffffffffffffffffffff00000000000000000009ffc40014100100000000000000000000000000000000ffc400140101000000000000000000000000000000050000000114ffc4110000000000000000000000000000ffda000c03010002110311003f0037898f7fffd9"),
         ImageLoadStatus::Undecodable},
        {"a JPEG after fill bytes", std::string(16, '\xff') + TinyJpegWithSymbols(255, 2).substr(1), ImageLoadStatus::Undecodable},
        {"a table cut by the end of the file",
         FromHex("ffd8ffe000104a46494600010100000100010000ffdb004300030202020202030202020303030304060404040404080606050609080a0a090809090a0c0f0c0a0b0e0b09090d110d0e0f101011100a0c12131210130f101010ffdb00430103030304030408040408100b090b10101010101010101010101010101010101010ffffffffffffff251010101010101010101010101010101010101010101010ffc00011080002000203011100021101031101ffc400140001000000000000007fffd9"), ImageLoadStatus::Undecodable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageData image;
        Glimmerstack::ImageSize size;
        const bool sized = Glimmerstack::ReadImageSize(Bytes(c.bytes), size);
        EXPECT_EQ(sized, c.status == ImageLoadStatus::Loaded);
        EXPECT_EQ(Glimmerstack::DecodeImageWithin(Bytes(c.bytes), "jpeg", 64, ImageRows::TopFirst, image).status, c.status);
        EXPECT_EQ(image.pixels.empty(), c.status != ImageLoadStatus::Loaded);
    }
}

TEST(ImageData, RowsComeInTheOrderAskedWhateverTheDecoderWasLeftWith) {
    const std::string png = RedOverBlue();
    ImageData top, bottom, again;
    ASSERT_TRUE(Glimmerstack::DecodeImageRgba8(Bytes(png), ImageRows::TopFirst, top));
    ASSERT_TRUE(Glimmerstack::DecodeImageRgba8(Bytes(png), ImageRows::BottomFirst, bottom));
    EXPECT_EQ(top.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    EXPECT_EQ(bottom.pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    // Another loader that leaves the process-wide flip on does not turn a top-first decode over.
    stbi_set_flip_vertically_on_load(1);
    ASSERT_TRUE(Glimmerstack::DecodeImageRgba8(Bytes(png), ImageRows::TopFirst, again));
    EXPECT_EQ(again.pixels, top.pixels);
    ImageData fresh;
    int w = 0, h = 0, comp = 0;
    stbi_uc* raw = stbi_load_from_memory(Bytes(png).data(), static_cast<int>(png.size()), &w, &h, &comp, 4);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[0], 255);  // and leaves it off
    stbi_image_free(raw);
}

TEST(ImageData, FilesAreCheckedForKindAndSizeBeforeTheyAreRead) {
    TempDir dir;
    const std::string big = dir.WriteSparse("big.png", std::uintmax_t{2} << 30, PngDeclaring(64, 64));
    const std::string huge = dir.Write("huge.png", PngDeclaring(16384, 16384));
    const std::string real = dir.Write("real.png", RedOverBlue());
    std::filesystem::create_directories(dir.path() + "/folder.png");
    struct Case {
        const char* what;
        std::string path;
        ImageLoadStatus status;
        std::string message;
    };
    const Case cases[] = {
        {"a real image", real, ImageLoadStatus::Loaded, ""},
        {"a 2 GiB file", big, ImageLoadStatus::Refused,
         big + " is 2147483648 bytes, over the 256 MiB limit for an image file"},
        {"a header over the side limit", huge, ImageLoadStatus::Refused,
         huge + " is 16384 x 16384 pixels, over the 4096 pixel limit for a side"},
        {"a directory", dir.path() + "/folder.png", ImageLoadStatus::Unreadable, ""},
        {"nothing there", dir.path() + "/absent.png", ImageLoadStatus::Unreadable, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageData image;
        const ImageLoadResult result =
            Glimmerstack::LoadImageFile(c.path, Glimmerstack::fileLimits::kPosterMaxSide, ImageRows::BottomFirst, image);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(image.pixels.empty(), c.status != ImageLoadStatus::Loaded);
    }
}
