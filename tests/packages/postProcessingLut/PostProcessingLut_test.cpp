/*
 * Tests the LUT package's two converters, SaveCubeAsPng and SavePngAsCube, which move a 3D LUT
 * between a .cube file and an editable PNG strip that is size squared wide and size tall. The
 * tests pin the encoder's exact bytes and the pixel layout. They check that round trips in either
 * direction round to multiples of 1/255, and that wrongly shaped, oversized, unreadable or
 * randomly damaged PNGs are refused without writing anything. Other tests check that failed writes
 * leave the previous file intact and that relative paths resolve to the file the runtime search
 * finds. Helpers read whole files, turn hex text into bytes, load and write PNGs with stb, and
 * capture stdout and stderr around a call.
 */
#include "packages/postProcessingLut/PostProcessingLut.h"

#include "engine/postprocessing/Lut3DPostProcess.h"
#include "support/Fuzz.h"
#include "support/PngFixtures.h"
#include "support/ScriptedFileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
namespace lut = Glimmerstack::packages::postProcessingLut;
using Glimmerstack::postprocessing::Lut3DPostProcess;
using testsupport::CaptureStderr;
using testsupport::CaptureStdout;
using testsupport::TempDir;

namespace {

// Copies the file's whole buffer in binary mode, so byte-exact comparisons see every byte the
// converters wrote.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each pair of hex digits becomes one byte, for example "0aff" gives bytes 10 and 255. Because the
// loop needs i + 1 < size, a trailing odd digit is dropped.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

// Forces four channels so every pixel is 4 bytes whatever the file stores. The vertical flip is
// set off first because stb keeps it as global state, so rows come top first. On failure rgba
// stays empty.
Image LoadRgba(const std::string& path) {
    Image img;
    int comp = 0;
    stbi_set_flip_vertically_on_load(0);
    unsigned char* p = stbi_load(path.c_str(), &img.w, &img.h, &comp, 4);
    if (p) img.rgba.assign(p, p + static_cast<size_t>(img.w) * img.h * 4);
    stbi_image_free(p);
    return img;
}

// The row stride is w * comp bytes. The ASSERT only ends this helper, so a failed write shows as a
// test failure and the caller goes on.
void WritePng(const std::string& path, int w, int h, int comp, const std::vector<unsigned char>& px) {
    ASSERT_NE(stbi_write_png(path.c_str(), w, h, comp, px.data(), w * comp), 0);
}

// Runs fn with both streams captured; returns {stdout, stderr}.
std::pair<std::string, std::string> Capture(const std::function<void()>& fn) {
    std::string err;
    // Nesting the stderr capture inside the stdout capture runs fn once with both streams
    // redirected.
    const std::string out = CaptureStdout([&] { err = CaptureStderr(fn); });
    return {out, err};
}

// The identity strip of size 2, as the encoder must write it: signature, IHDR (4 x 2, 8-bit
// RGBA), one IDAT holding a stored-block zlib stream of the 34 raw bytes, IEND.
const char* const kIdentityStrip2Hex =
    "89504e470d0a1a0a"
    "0000000d" "49484452" "00000004" "00000002" "0806000000" "7fa87d63"
    "0000002d" "49444154"
    "7801" "01" "2200" "ddff"
    "00" "00ff00ff" "ffff00ff" "00ffffff" "ffffffff"
    "00" "000000ff" "ff0000ff" "0000ffff" "ff00ffff"
    "56d913ed" "d1d6ecf5"
    "00000000" "49454e44" "ae426082";

}  // namespace

// Each size runs against a cube that does not exist, so the package falls back to the identity
// LUT. Requested sizes 1 and 0 yield the same 102-byte file as size 2. The missing directory "out"
// is created on the way, and no .tmp file is left beside the result.
TEST(PostProcessingLut, IdentityStripOfSize2IsEncodedByteForByte) {
    TempDir dir;
    const std::string cube = dir.path() + "/missing.cube";
    for (int size : {1, 0, 2}) {
        SCOPED_TRACE(size);
        const std::string png = dir.path() + "/out/strip" + std::to_string(size) + ".png";
        bool ok = false;
        // The warning names the cube path twice: once as the file and once inside the reason.
        const auto [out, err] = Capture([&] { ok = lut::SaveCubeAsPng(cube, png, size); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(err, "[PostProcessing][LUT][WARN] Could not open LUT file " + cube + " (" + cube +
                           " does not exist); saving identity PNG instead.\n");
        EXPECT_EQ(out, "[PostProcessing][LUT] Saved editable PNG LUT strip: " + png + "\n");
        const std::string bytes = ReadAll(png);
        EXPECT_EQ(bytes.size(), 102u);
        EXPECT_EQ(bytes, FromHex(kIdentityStrip2Hex));
        EXPECT_FALSE(fs::exists(png + ".tmp"));
    }
}

// For the identity cube of size 32 the strip is 1024 by 32, so each row is 1 filter byte plus 4096
// pixel bytes, 4097 in all. The 32 rows make 131104 raw bytes. Stored blocks hold at most 65535
// bytes each, giving 65535 + 65535 + 34. The zlib stream is 2 + 3 * 5 + 131104 + 4 = 131125 bytes,
// and the file is 8 + 25 + 12 + 131125 + 12 = 131182 bytes.
TEST(PostProcessingLut, Size32StripSplitsIntoThreeStoredBlocks) {
    TempDir dir;
    const std::string png = dir.path() + "/strip.png";
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(dir.path() + "/id.cube", 32));
    // The requested size 2 is ignored because the cube file's size of 32 decides the strip.
    ASSERT_TRUE(lut::SaveCubeAsPng(dir.path() + "/id.cube", png, 2));
    const std::string b = ReadAll(png);
    ASSERT_EQ(b.size(), 131182u);
    // IDAT's length and type follow the 8-byte signature and the 25-byte IHDR chunk (length, type,
    // 13 data bytes, CRC).
    const size_t idat = 8 + 25;
    EXPECT_EQ(b.substr(idat, 8), FromHex("0002003549444154"));  // 131,125 bytes of zlib stream
    const size_t z = idat + 8;
    // These are the 2-byte zlib header and then the first stored block's 5-byte header.
    EXPECT_EQ(b.substr(z, 7), FromHex("780100ffff0000"));
    // The second block header comes right after the first block's 65535 data bytes.
    EXPECT_EQ(b.substr(z + 7 + 65535, 5), FromHex("00ffff0000"));
    EXPECT_EQ(b.substr(z + 7 + 65535 + 5 + 65535, 5), FromHex("012200ddff"));  // last: 34 bytes
    const Image img = LoadRgba(png);
    EXPECT_EQ(img.w, 1024);
    EXPECT_EQ(img.h, 32);
}

TEST(PostProcessingLut, StripPlacesBlueSlicesLeftToRightWithGreenGrowingUpward) {
    TempDir dir;
    const std::string cube = dir.path() + "/id4.cube";
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(cube, 4));
    ASSERT_TRUE(lut::SaveCubeAsPng(cube, dir.path() + "/id4.png", 32));  // the file's size wins
    const Image img = LoadRgba(dir.path() + "/id4.png");
    ASSERT_EQ(img.w, 16);
    ASSERT_EQ(img.h, 4);
    for (int b = 0; b < 4; ++b)
        for (int g = 0; g < 4; ++g)
            for (int r = 0; r < 4; ++r) {
                // Blue picks the 4-pixel slice and red the column inside it, so x = b * 4 + r.
                // Green counts up from the bottom row, so its row from the top is 3 - g.
                const unsigned char* px = &img.rgba[((3 - g) * 16 + b * 4 + r) * 4];
                // For size 4 an entry index k stands for k / 3, and k / 3 * 255 = 85k, so the
                // bytes are 0, 85, 170 and 255.
                ASSERT_EQ(px[0], r * 85);
                ASSERT_EQ(px[1], g * 85);
                ASSERT_EQ(px[2], b * 85);
                ASSERT_EQ(px[3], 255);
            }
}

TEST(PostProcessingLut, CubeToPngToCubeRoundsToMultiplesOf255th) {
    TempDir dir;
    // Fixed seeds make the random LUT the same on every run.
    std::mt19937 rng(42);
    // The range goes past 0 and 1 on both sides, so clamping is exercised. The source keeps
    // clamped copies because a PNG byte can only hold 0 to 1.
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    std::string text = "LUT_3D_SIZE 5\n";
    std::vector<float> source;
    char row[128];
    for (int i = 0; i < 125; ++i) {
        const float r = value(rng), g = value(rng), b = value(rng);
        // Nine significant digits are enough for each float to read back exactly from the text.
        std::snprintf(row, sizeof(row), "%.9g %.9g %.9g\n", r, g, b);
        text += row;
        for (float v : {r, g, b}) source.push_back(std::min(1.0f, std::max(0.0f, v)));
    }
    const std::string cube = dir.Write("graded.cube", text);
    const std::string png = dir.path() + "/graded.png";
    const std::string back = dir.path() + "/back.cube";
    ASSERT_TRUE(lut::SaveCubeAsPng(cube, png, 2));
    bool ok = false;
    const auto [out, err] = Capture([&] { ok = lut::SavePngAsCube(png, back); });
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(out, "[PostProcessing][LUT] Saved runtime LUT from PNG: " + back + "\n");

    Lut3DPostProcess::LutData data;
    std::string error;
    ASSERT_TRUE(Lut3DPostProcess::LoadCube(back, data, error)) << error;
    ASSERT_EQ(data.size, 5);
    for (size_t i = 0; i < 125; ++i)
        for (size_t c = 0; c < 3; ++c) {
            // Each channel comes back as the nearest multiple of 1/255. For example, 0.5 gives
            // 127.5, which roundf rounds to 128, so the value is 128 / 255 = 0.50196.
            const float expected = std::roundf(source[3 * i + c] * 255.0f) / 255.0f;
            ASSERT_NEAR(data.rgba[4 * i + c], expected, 1.5e-8) << i;
        }
    const std::string written = ReadAll(back);
    // Only the part before DOMAIN_MIN is compared: the two comment lines, the title and the size
    // line.
    EXPECT_EQ(written.substr(0, written.find("DOMAIN_MIN")),
              "# Vemk 3D LUT generated from editable PNG strip.\n"
              "# PNG strip layout: width=LUT_3D_SIZE^2, height=LUT_3D_SIZE, blue slices left-to-right.\n"
              "TITLE \"Vemk PNG Converted 3D LUT\"\n"
              "LUT_3D_SIZE 5\n");
}

TEST(PostProcessingLut, PngToCubeToPngKeepsRgbBytesAndSetsAlpha) {
    TempDir dir;
    std::mt19937 rng(7);
    // A 9 by 3 image is a valid strip of size 3, since 9 = 3 * 3.
    std::vector<unsigned char> px(9 * 3 * 4);
    for (auto& v : px) v = static_cast<unsigned char>(rng());
    px[0] = px[1] = px[2] = 128;  // top-left pixel: entry (0, 2, 0)
    const std::string png = dir.path() + "/edited.png";
    WritePng(png, 9, 3, 4, px);
    const std::string cube = dir.path() + "/edited.cube";
    ASSERT_TRUE(lut::SavePngAsCube(png, cube));
    // 128 / 255 is printed with eight decimals, giving the value found here.
    EXPECT_NE(ReadAll(cube).find("\n0.50196081 0.50196081 0.50196081\n"), std::string::npos);
    const std::string again = dir.path() + "/again.png";
    ASSERT_TRUE(lut::SaveCubeAsPng(cube, again, 2));
    const Image img = LoadRgba(again);
    ASSERT_EQ(img.rgba.size(), px.size());
    // RGB bytes survive exactly because each k / 255 converts back to k. The cube holds no alpha,
    // so the regenerated strip's alpha is always 255.
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(img.rgba[i], i % 4 == 3 ? 255 : px[i]) << i;
}

TEST(PostProcessingLut, PngOfTheWrongShapeIsRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string shape = "PNG LUT strip must have width=size*size and height=size. Path: ";
    struct Case {
        const char* name;
        int w, h, comp;
        std::string error;  // empty: accepted
    };
    // The first three cases show that any channel count is accepted as long as the shape is size
    // squared by size. A 1 by 1 image fits that rule and is still refused with the shape message.
    const std::vector<Case> cases = {
        {"1024 by 32", 1024, 32, 4, ""},
        {"grey 16 by 4", 16, 4, 1, ""},
        {"grey with alpha 4 by 2", 4, 2, 2, ""},
        {"1023 by 32", 1023, 32, 4, shape},
        {"1 by 1", 1, 1, 4, shape},
        {"height whose square overflows 32 bits", 1, 46341, 1, shape},
        {"size 257", 257 * 257, 257, 1, "PNG LUT strip size is too large. Path: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = dir.path() + "/in.png";
        const std::string cube = dir.path() + "/out.cube";
        // The output is removed before each case so that a refused case cannot pass its existence
        // check on an earlier accepted case's file.
        fs::remove(cube);
        // 46341 squared is 2147488281, just above 2147483647, so the shape check must not accept a
        // width of 1 after the square wraps around. Size 257 is the first size reported as too
        // large.
        WritePng(png, c.w, c.h, c.comp, std::vector<unsigned char>(static_cast<size_t>(c.w) * c.h * c.comp, 200));
        bool ok = false;
        const auto [out, err] = Capture([&] { ok = lut::SavePngAsCube(png, cube); });
        if (c.error.empty()) {
            EXPECT_TRUE(ok) << err;
            Lut3DPostProcess::LutData data;
            std::string error;
            ASSERT_TRUE(Lut3DPostProcess::LoadCube(cube, data, error)) << error;
            EXPECT_EQ(data.size, c.h);
            // Every byte of the input is 200, so the first entry's red is 200 / 255.
            EXPECT_NEAR(data.rgba[0], 200.0f / 255.0f, 1e-7);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "[PostProcessing][LUT][WARN] " + c.error + png + "\n");
            EXPECT_FALSE(fs::exists(cube));
        }
    }
    const std::string text = dir.Write("not-a.png", "LUT_3D_SIZE 2\n");
    // A text file and a missing path both get the same load warning.
    for (const std::string& png : {text, dir.path() + "/missing.png"}) {
        const std::string err = CaptureStderr([&] { EXPECT_FALSE(lut::SavePngAsCube(png, dir.path() + "/x.cube")); });
        EXPECT_EQ(err, "[PostProcessing][LUT][WARN] Could not load PNG " + png + "\n");
    }
}

// The strip's shape is judged from its header and its file's size before anything is decoded:
// a header declaring 16384 x 16384 is refused for its shape as fast as a tiny wrong image, a
// header of a legal shape goes on to decoding (which fails here: the data is cut).
TEST(PostProcessingLut, StripIsJudgedByItsHeaderAndFileSizeBeforeDecoding) {
    // PngDeclaring builds files whose header claims the given width and height. Only the size-256
    // case passes both the shape and the size checks and then fails in decoding.
    TempDir dir;
    const std::string warn = "[PostProcessing][LUT][WARN] ";
    const std::string shape = "PNG LUT strip must have width=size*size and height=size. Path: ";
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // followed by the path
    };
    const Case cases[] = {
        {"16384 x 16384", testsupport::PngDeclaring(16384, 16384), shape},
        {"size 257", testsupport::PngDeclaring(257 * 257, 257), "PNG LUT strip size is too large. Path: "},
        {"size 256 whose data is cut", testsupport::PngDeclaring(256 * 256, 256), "Could not load PNG "},
    };
    const std::string cube = dir.path() + "/out.cube";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = dir.Write("declared.png", c.bytes);
        const std::string err = CaptureStderr([&] { EXPECT_FALSE(lut::SavePngAsCube(png, cube)); });
        EXPECT_EQ(err, warn + c.error + png + "\n");
        EXPECT_FALSE(fs::exists(cube));
    }
    // 2 << 30 is 2147483648, the byte count in the message. The header declares a legal 4 by 2
    // strip, so only the file's size can refuse it.
    const std::string big = dir.WriteSparse("big.png", std::uintmax_t{2} << 30, testsupport::PngDeclaring(4, 2));
    const std::string err = CaptureStderr([&] { EXPECT_FALSE(lut::SavePngAsCube(big, cube)); });
    EXPECT_EQ(err, warn + "PNG LUT strip refused: " + big + " is 2147483648 bytes, over the 256 MiB limit for an image file\n");
    EXPECT_FALSE(fs::exists(cube));
}

TEST(PostProcessingLut, FailedWritesWarnAndKeepThePreviousFile) {
    TempDir dir;
    // A plain file stands where a directory is needed, so no path below it can be created.
    const std::string blocker = dir.Write("plain-file", "x");
    const std::string strip = dir.path() + "/strip.png";
    // A strip built from a missing cube is the identity strip. It is kept as the source for the
    // cube-direction cases and compared again at the end.
    ASSERT_TRUE(lut::SaveCubeAsPng(dir.path() + "/none.cube", strip, 2));
    const std::string stripBytes = ReadAll(strip);
    const std::string cube = dir.Write("kept.cube", "previous cube\n");
    const std::string png = dir.Write("kept.png", "previous png\n");
    const std::string warn = "[PostProcessing][LUT][WARN] ";
    const std::string missing = dir.path() + "/none.cube";
    const std::string fallback =
        warn + "Could not open LUT file " + missing + " (" + missing + " does not exist); saving identity PNG instead.\n";

    // The disk fails the written file's flush.
    const auto flushFailing = [](const std::function<void()>& save) {
        testsupport::ScriptedFileSystem calls;
        // While calls lives, only the "sync file" step fails, with EIO, and every other call
        // returns 0. The message below carries EIO's text.
        calls.onCall = [](const std::string& call) { return call == "sync file" ? EIO : 0; };
        save();
    };
    std::string err =
        CaptureStderr([&] { flushFailing([&] { EXPECT_FALSE(lut::SaveCubeAsPng(missing, png, 2)); }); });
    EXPECT_EQ(err, fallback + warn + "Could not write PNG LUT strip: " + png +
                       ": cannot flush the written file to disk: Input/output error\n");
    // The flush fails before the target is replaced, so the old contents stay.
    EXPECT_EQ(ReadAll(png), "previous png\n");

    const std::string dirTarget = dir.path() + "/dir.png";
    fs::create_directory(dirTarget);
    // A directory as the target fails with "Is a directory", and no .tmp file is left behind.
    err = CaptureStderr([&] { EXPECT_FALSE(lut::SaveCubeAsPng(missing, dirTarget, 2)); });
    EXPECT_EQ(err, fallback + warn + "Could not write PNG LUT strip: " + dirTarget + ": Is a directory\n");
    EXPECT_FALSE(fs::exists(dirTarget + ".tmp"));

    const std::string below = blocker + "/sub/x.png";
    // Creating blocker/sub fails because blocker is a file, so two warnings follow: one for the
    // directory and one for the write.
    err = CaptureStderr([&] { EXPECT_FALSE(lut::SaveCubeAsPng(missing, below, 2)); });
    EXPECT_EQ(err, fallback + warn + "Could not create LUT directory: " + blocker + "/sub\n" + warn +
                       "Could not write PNG LUT strip: " + below + "\n");

    err = CaptureStderr([&] { flushFailing([&] { EXPECT_FALSE(lut::SavePngAsCube(strip, cube)); }); });
    EXPECT_EQ(err, warn + "Could not write LUT: " + cube + ": cannot flush the written file to disk: Input/output error\n");
    EXPECT_EQ(ReadAll(cube), "previous cube\n");

    // In the cube direction only the directory warning is printed. The strip that was read stays
    // byte for byte as it was.
    err = CaptureStderr([&] { EXPECT_FALSE(lut::SavePngAsCube(strip, blocker + "/sub/x.cube")); });
    EXPECT_EQ(err, warn + "Could not create LUT directory: " + blocker + "/sub\n");
    EXPECT_EQ(ReadAll(strip), stripBytes);

    // Files the user made read-only are left as they are (root could write them: the mode decides).
    const std::string lockedPng = dir.Write("locked.png", "previous png\n");
    const std::string lockedCube = dir.Write("locked.cube", "previous cube\n");
    for (const std::string& locked : {lockedPng, lockedCube})
        fs::permissions(locked, fs::perms(0444), fs::perm_options::replace);
    err = CaptureStderr([&] { EXPECT_FALSE(lut::SaveCubeAsPng(missing, lockedPng, 2)); });
    EXPECT_EQ(err, fallback + warn + "Could not write PNG LUT strip: " + lockedPng + ": read-only\n");
    err = CaptureStderr([&] { EXPECT_FALSE(lut::SavePngAsCube(strip, lockedCube)); });
    EXPECT_EQ(err, warn + "Could not write LUT: " + lockedCube + ": read-only\n");
    // Both read-only files keep their contents, and neither leaves a .tmp file.
    EXPECT_EQ(ReadAll(lockedPng), "previous png\n");
    EXPECT_EQ(ReadAll(lockedCube), "previous cube\n");
    EXPECT_FALSE(fs::exists(lockedPng + ".tmp") || fs::exists(lockedCube + ".tmp"));
}

// Run from a directory below the asset tree, the package must read and rewrite the file the
// runtime search finds (the one a LUT pass grades with), not a new one beside the working dir.
TEST(PostProcessingLut, RelativePathsUseTheFileTheRuntimeSearchFinds) {
    TempDir dir;
    std::string grade = "LUT_3D_SIZE 2\n";
    // All 8 entries of the size-2 cube are the same colour, 0.2 0.4 0.6.
    for (int i = 0; i < 8; ++i) grade += "0.2 0.4 0.6\n";
    const std::string used = dir.Write("tree/luts/grade.cube", grade);
    const fs::path run = fs::path(dir.path()) / "tree" / "run";
    fs::create_directories(run);
    const fs::path cwd = fs::current_path();
    // The working directory is process-wide, so it is restored right after each call and before
    // any check that could stop the test.
    fs::current_path(run);
    bool toPng = false, toCube = false;
    const auto [out, err] = Capture([&] {
        toPng = lut::SaveCubeAsPng("luts/grade.cube", "luts/grade.png", 2);
        toCube = lut::SavePngAsCube("luts/grade.png", "luts/grade.cube");
    });
    fs::current_path(cwd);
    EXPECT_TRUE(toPng);
    EXPECT_TRUE(toCube);
    EXPECT_EQ(err, "");
    // The PNG is written below the working directory, while the cube converted back from it
    // overwrites the file the search found in tree/luts.
    EXPECT_EQ(out, "[PostProcessing][LUT] Saved editable PNG LUT strip: " + (run / "luts/grade.png").string() +
                       "\n[PostProcessing][LUT] Saved runtime LUT from PNG: " + used + "\n");
    EXPECT_FALSE(fs::exists(run / "luts/grade.cube"));
    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, so the values survive the PNG and print as
    // the nearest floats.
    EXPECT_NE(ReadAll(used).find("\n0.20000000 0.40000001 0.60000002\n"), std::string::npos);
    EXPECT_NE(ReadAll(used).find("Vemk PNG Converted 3D LUT"), std::string::npos);

    // An invalid file found by the search is named absolutely in the package's warning.
    {
        std::ofstream f(used);
        f << "LUT_3D_SIZE 1\n";
    }
    fs::current_path(run);
    const std::string warn = CaptureStderr([&] { lut::SaveCubeAsPng("luts/grade.cube", "luts/grade.png", 2); });
    fs::current_path(cwd);
    EXPECT_EQ(warn, "[PostProcessing][LUT][WARN] Invalid LUT_3D_SIZE at " + used + ":1; saving identity PNG instead.\n");

    // One that cannot be opened is named with the reason.
    fs::remove(used);
    // A directory with the cube's name gives the "is a directory, not a file" reason.
    fs::create_directory(used);
    fs::current_path(run);
    const std::string refused = CaptureStderr([&] { lut::SaveCubeAsPng("luts/grade.cube", "luts/grade.png", 2); });
    fs::current_path(cwd);
    EXPECT_EQ(refused, "[PostProcessing][LUT][WARN] Could not open LUT file " + used + " (" + used +
                           " is a directory, not a file); saving identity PNG instead.\n");
}

// Damaged strips never crash: crafted files, then thousands of mutations from fixed seeds.
TEST(PostProcessingLut, PngReaderSurvivesTruncatedHugeAndRandomFiles) {
    TempDir dir;
    const std::string png = dir.path() + "/fuzz.png";
    const std::string cube = dir.path() + "/fuzz.cube";
    const std::string stored = FromHex(kIdentityStrip2Hex);
    // stb compresses its output, so this file has deflated IDAT data, unlike the stored blocks of
    // kIdentityStrip2Hex.
    WritePng(dir.path() + "/deflated.png", 4, 2, 4, std::vector<unsigned char>(32, 77));
    const std::string deflated = ReadAll(dir.path() + "/deflated.png");

    // The patches are big-endian width and height at bytes 16 to 23 (signature 8, chunk length 4,
    // type 4), bit depth at byte 24, colour type at 25 and interlace at 28.
    auto withHeader = [&](uint32_t w, uint32_t h, unsigned char depth, unsigned char type, unsigned char interlace) {
        std::string b = stored;
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<char>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<char>(h >> (24 - 8 * i));
        }
        b[24] = static_cast<char>(depth);
        b[25] = static_cast<char>(type);
        b[28] = static_cast<char>(interlace);
        return b;
    };
    std::vector<std::string> crafted = {
        "",
        stored.substr(0, 8),
        withHeader(0x7fffffff, 0x7fffffff, 8, 6, 0),
        withHeader(0xffffffff, 2, 8, 6, 0),
        withHeader(0, 0, 8, 6, 0),
        withHeader(65536, 256, 8, 6, 0),  // right shape, far too little data
        withHeader(4, 2, 16, 6, 0),
        withHeader(4, 2, 8, 3, 0),        // palette without a palette
        withHeader(4, 2, 8, 6, 1),
        withHeader(4, 2, 3, 6, 0),
        stored + std::string(1 << 16, '\0'),
    };
    // Every third prefix of the stored strip and every fifth prefix of the deflated one cut the
    // file inside each chunk.
    for (size_t cut = 0; cut < stored.size(); cut += 3) crafted.push_back(stored.substr(0, cut));
    for (size_t cut = 0; cut < deflated.size(); cut += 5) crafted.push_back(deflated.substr(0, cut));

    bool failed = false;
    // A conversion that succeeds must leave a cube that loads, and a failed one must leave none.
    // The old cube is removed first so each input is judged alone.
    auto check = [&](const std::string& bytes) {
        {
            std::ofstream f(png, std::ios::binary | std::ios::trunc);
            f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::error_code ec;
        fs::remove(cube, ec);
        if (lut::SavePngAsCube(png, cube)) {
            Lut3DPostProcess::LutData data;
            std::string error;
            if (!Lut3DPostProcess::LoadCube(cube, data, error)) failed = true;
        } else if (fs::exists(cube)) {
            failed = true;
        }
    };
    // The tokens are chunk names, all-0xff and all-zero words and zlib headers, handed to
    // MutateBytes as material.
    const std::vector<std::string> tokens = {"IHDR", "IDAT", "IEND", "PLTE", "tRNS", std::string(4, '\xff'),
                                             std::string(4, '\0'), "\x78\x01", "\x78\x9c"};
    CaptureStdout([&] {
        CaptureStderr([&] {
            for (const auto& c : crafted) check(c);
            // Three seeds of 1000 mutations each, alternating between the stored and the deflated
            // strip, make 3000 inputs. Both streams are captured to swallow the warnings.
            for (unsigned seed = 1; seed <= 3; ++seed) {
                std::mt19937 rng(seed);
                for (int i = 0; i < 1000; ++i) {
                    std::string bytes = (i % 2 == 0) ? stored : deflated;
                    testsupport::MutateBytes(bytes, rng, tokens);
                    check(bytes);
                }
            }
        });
    });
    // One flag is checked after all inputs have run.
    EXPECT_FALSE(failed);
}
