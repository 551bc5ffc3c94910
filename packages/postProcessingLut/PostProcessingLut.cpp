/*
 * Converts between .cube LUTs and PNG strips with a small built-in PNG writer. A LUT's float
 * entries are quantised to bytes, placed by StripOffset and wrapped in uncompressed deflate blocks
 * with CRC and Adler checksums, so no compression library is involved. Reading goes the other way
 * through the engine's image loader, once the header size passes StripShapeError. StripOffset is
 * the one mapping both directions share, so a strip round-trips at 8-bit precision. Each public
 * converter resolves both paths first, prints warnings to stderr and successes to stdout, and
 * returns whether its output file was written.
 */
#include "packages/postProcessingLut/PostProcessingLut.h"

#include "engine/Engine.h"
#include "engine/File.h"
#include "engine/ImageData.h"
#include "engine/postprocessing/Lut3DPostProcess.h"
#include "engine/postprocessing/LutCubeFile.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

namespace Glimmerstack::packages::postProcessingLut {
namespace {

using postprocessing::DisplayPath;
using LutData = postprocessing::Lut3DPostProcess::LutData;
using Bytes = std::vector<unsigned char>;

constexpr const char* kWarnTag = "[PostProcessing][LUT][WARN] ";
// A stored deflate block has a 16-bit length field, so larger payloads are split into blocks of at
// most this many bytes.
constexpr size_t kStoredBlockMax = 65535;

bool LoadCube(const fs::path& file, LutData& out, std::string& error) {
    return postprocessing::ReadCubeFile(file, DisplayPath(file), out, error);
}

// Rejects size below 2 and any rgba that does not hold exactly four floats per entry, e.g. size 2
// needs 32 floats; StripPixels walks that many without bounds checks.
bool IsValid(const LutData& d) {
    if (d.size < 2) return false;
    const size_t n = static_cast<size_t>(d.size);
    return d.rgba.size() == 4 * n * n * n;
}

// [SECTION] PNG encoder: stored (uncompressed) deflate blocks, no lookup tables

void PushU32BE(Bytes& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// Bitwise CRC-32, one bit at a time rather than through a table; the caller supplies the start
// value and inverts the result.
uint32_t Crc32Update(uint32_t crc, const unsigned char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Both sums are reduced after every byte, so neither can overflow 32 bits however long the data
// is.
uint32_t Adler32(const Bytes& data) {
    uint32_t s1 = 1;
    uint32_t s2 = 0;
    for (unsigned char byte : data) {
        s1 = (s1 + byte) % 65521u;
        s2 = (s2 + s1) % 65521u;
    }
    return (s2 << 16) | s1;
}

void WriteChunk(Bytes& file, const std::array<char, 4>& type, const Bytes& data) {
    PushU32BE(file, static_cast<unsigned>(data.size()));
    // The chunk CRC covers the type and data but not the length, so it starts at typeStart, after
    // the length bytes.
    const size_t typeStart = file.size();
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data.begin(), data.end());
    const uint32_t crc = Crc32Update(0xFFFFFFFFu, file.data() + typeStart, file.size() - typeStart);
    PushU32BE(file, crc ^ 0xFFFFFFFFu);
}

Bytes ZlibStored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    // Each block adds five header bytes; the extra 16 leave room for the stream header and the
    // trailing checksum.
    z.reserve(raw.size() + raw.size() / kStoredBlockMax * 5 + 16);
    size_t offset = 0;
    // A do-while, so empty input still yields one final zero-length block. For 70000 bytes: a
    // block of 65535, then a final one of 4465.
    do {
        const size_t len = std::min(kStoredBlockMax, raw.size() - offset);
        const bool last = offset + len == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, then its ones' complement in the same order.
        z.push_back(static_cast<unsigned char>(len));
        z.push_back(static_cast<unsigned char>(len >> 8));
        z.push_back(static_cast<unsigned char>(~len));
        z.push_back(static_cast<unsigned char>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                 raw.begin() + static_cast<std::ptrdiff_t>(offset + len));
        offset += len;
    } while (offset < raw.size());
    PushU32BE(z, Adler32(raw));
    return z;
}

Bytes EncodePngRgba8(unsigned width, unsigned height, const Bytes& pixels) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    Bytes raw;
    // Each row gets a leading filter byte of 0, so a size-32 strip (1024 by 32) needs 32 × 4097 =
    // 131104 raw bytes.
    raw.reserve(height * (1 + rowBytes));
    for (size_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type: none
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                   pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    }
    Bytes header;
    PushU32BE(header, width);
    PushU32BE(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace

    // The fixed signature comes first, then header, data and end chunks in the order PNG requires.
    Bytes file = {137, 80, 78, 71, 13, 10, 26, 10};
    WriteChunk(file, {'I', 'H', 'D', 'R'}, header);
    WriteChunk(file, {'I', 'D', 'A', 'T'}, ZlibStored(raw));
    WriteChunk(file, {'I', 'E', 'N', 'D'}, {});
    return file;
}

// [SECTION] Strip layout

unsigned char ToByte(float v) {
    if (!(v > 0.0f)) v = 0.0f;  // also NaN
    if (v > 1.0f) v = 1.0f;
    // Rounds to nearest: 0.5 gives roundf(127.5) = 128, and 1.0 gives 255.
    return static_cast<unsigned char>(static_cast<int>(std::roundf(v * 255.0f)));
}

// Pixel offset of the entry (r, g, b) in a strip of a size-n LUT, top row first.
size_t StripOffset(size_t n, size_t r, size_t g, size_t b) {
    // Tile b starts at column b·n, and green is flipped so g = 0 lands on the bottom row. For n =
    // 2, entry (r1, g0, b1) gives x = 3, y = 1, and offset (1·4 + 3)·4 = 28.
    const size_t x = b * n + r;
    const size_t y = n - 1 - g;
    return (y * n * n + x) * 4;
}

Bytes StripPixels(const LutData& lut) {
    const size_t n = static_cast<size_t>(lut.size);
    // Every byte starts at 255 so alpha stays opaque; only RGB is written per entry.
    Bytes pixels(n * n * n * 4, 255);
    const float* entry = lut.rgba.data();
    // With r innermost, the loops visit entries in lut.rgba's storage order, so entry simply
    // advances by four while StripOffset scatters into the strip.
    for (size_t b = 0; b < n; ++b) {
        for (size_t g = 0; g < n; ++g) {
            for (size_t r = 0; r < n; ++r, entry += 4) {
                unsigned char* px = &pixels[StripOffset(n, r, g, b)];
                px[0] = ToByte(entry[0]);
                px[1] = ToByte(entry[1]);
                px[2] = ToByte(entry[2]);
            }
        }
    }
    return pixels;
}

LutData LutFromStrip(const unsigned char* pixels, int size) {
    LutData lut;
    lut.size = size;
    const size_t n = static_cast<size_t>(size);
    // Alpha is set to 1.0 and never read from the strip, so edited alpha has no effect.
    lut.rgba.assign(4 * n * n * n, 1.0f);
    float* entry = lut.rgba.data();
    // Same loop order and StripOffset as StripPixels, so a written strip reads back to the same
    // entries, rounded to multiples of 1/255.
    for (size_t b = 0; b < n; ++b) {
        for (size_t g = 0; g < n; ++g) {
            for (size_t r = 0; r < n; ++r, entry += 4) {
                const unsigned char* px = &pixels[StripOffset(n, r, g, b)];
                entry[0] = static_cast<float>(px[0]) / 255.0f;
                entry[1] = static_cast<float>(px[1]) / 255.0f;
                entry[2] = static_cast<float>(px[2]) / 255.0f;
            }
        }
    }
    return lut;
}

// [SECTION] Files

// On failure `reason` says why the file could not be replaced; empty when its folder could not
// be made (that warning is printed here).
bool WritePngFile(const fs::path& file, const Bytes& bytes, std::string& reason) {
    std::string warning;
    if (!postprocessing::CreateLutDirectory(file, warning)) {
        std::cerr << warning;
        return false;
    }
    FileReplaceReport report;
    // The lambda reports failure if the stream is in a failed state after the write; only a
    // Replaced result counts as written.
    const bool written = ReplaceFile(
                             file,
                             [&](std::ostream& os) {
                                 os.write(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<std::streamsize>(bytes.size()));
                                 return static_cast<bool>(os);
                             },
                             &report) == FileReplaceResult::Replaced;
    reason = report.reason;
    return written;
}

bool WriteConvertedCube(const fs::path& file, const LutData& lut) {
    // Comment and title lines written at the top of every converted cube, recording the strip
    // layout the data came from.
    static const std::vector<std::string_view> kHeader = {
        "# Vemk 3D LUT generated from editable PNG strip.",
        "# PNG strip layout: width=LUT_3D_SIZE^2, height=LUT_3D_SIZE, blue slices left-to-right.",
        "TITLE \"Vemk PNG Converted 3D LUT\"",
    };
    std::string warning;
    if (postprocessing::WriteCubeFile(file, kHeader, lut, "Could not write LUT: ", warning)) return true;
    std::cerr << warning << std::flush;
    return false;
}

// The error text when an image of this size is no strip; empty when it may be one.
std::string StripShapeError(const ImageSize& size, const std::string& shown) {
    // 64-bit: height × height overflows int long before a header's sides do.
    const int64_t w = size.width;
    const int64_t h = size.height;
    if (h < 2 || w != h * h) return "PNG LUT strip must have width=size*size and height=size. Path: " + shown;
    // The limit is inclusive: size 256 (a 65536 by 256 strip) passes, 257 does not.
    if (h > 256) return "PNG LUT strip size is too large. Path: " + shown;
    return {};
}

// Loads the strip as 8-bit RGBA, top row first; the error text when it is no strip. The shape is
// judged from the header, so an image that cannot be a strip is never decoded.
bool LoadStrip(const fs::path& png, LutData& lut, std::string& error) {
    const std::string shown = DisplayPath(png);
    FileBytes encoded;
    const ImageLoadResult read = ReadImageFile(shown, encoded);
    // A refused file gets its own message with the loader's reason; any other read or header
    // failure gets the generic one.
    if (read.status == ImageLoadStatus::Refused) {
        error = "PNG LUT strip refused: " + read.message;
        return false;
    }
    ImageSize size;
    if (!read.Loaded() || !ReadImageSize(encoded, size)) {
        error = "Could not load PNG " + shown;
        return false;
    }
    error = StripShapeError(size, shown);
    if (!error.empty()) return false;
    ImageData image;
    if (!DecodeImageRgba8(encoded, ImageRows::TopFirst, image)) {
        error = "Could not load PNG " + shown;
        return false;
    }
    // The decoded height is taken as the LUT size; the shape was checked against the header's
    // size.
    lut = LutFromStrip(image.pixels.data(), image.height);
    return true;
}

}  // namespace

// Copies the settings field by field into the pass's config without checking them.
void Install(Engine& engine, unsigned windowId, const Config& config) {
    postprocessing::Lut3DConfig lut;
    lut.enabled = config.enabled;
    lut.path = config.path;
    lut.size = config.size;
    lut.createIfMissing = config.createIfMissing;
    lut.hotReload = config.hotReload;
    lut.strength = config.strength;
    engine.ConfigureWindowLut3D(windowId, lut);
}

bool SaveCubeAsPng(const std::string& cubePath, const std::string& pngPath, int size, CubeToPngReport* report) {
    const fs::path cube = postprocessing::ResolveLutPath(cubePath);
    const fs::path png = postprocessing::ResolveLutPath(pngPath);
    LutData lut;
    std::string error;
    CubeToPngReport made;
    if (!LoadCube(cube, lut, error)) {
        std::cerr << kWarnTag << error << "; saving identity PNG instead.\n" << std::flush;
        // The fallback uses the caller's size, and error still holds the load failure for the
        // report.
        lut = postprocessing::Lut3DPostProcess::MakeIdentity(size);
        // Anything standing at the path, a link to nothing included, is the user's file.
        std::error_code ec;
        // symlink_status gives not_found only when nothing is there; any other status error yields
        // another type and so counts as unreadable.
        made.cubeUnreadable = fs::symlink_status(cube, ec).type() != fs::file_type::not_found;
        if (made.cubeUnreadable) made.cubeError = error;
    }
    // The report is filled before the validity check and the write, so a caller gets it even when
    // false is returned later.
    if (report != nullptr) *report = made;
    // Checks whichever LUT is now held, the loaded one or the identity.
    if (!IsValid(lut)) {
        std::cerr << kWarnTag << "Could not convert LUT to PNG pixels.\n" << std::flush;
        return false;
    }
    const unsigned n = static_cast<unsigned>(lut.size);
    // The image is n·n wide and n high, e.g. 1024 by 32 for size 32. reason lives only in this if,
    // and is added after a colon only when not empty.
    if (std::string reason; !WritePngFile(png, EncodePngRgba8(n * n, n, StripPixels(lut)), reason)) {
        std::cerr << kWarnTag << "Could not write PNG LUT strip: " << DisplayPath(png)
                  << (reason.empty() ? "" : ": " + reason) << "\n"
                  << std::flush;
        return false;
    }
    std::cout << "[PostProcessing][LUT] Saved editable PNG LUT strip: " << DisplayPath(png) << "\n"
              << std::flush;
    return true;
}

bool SavePngAsCube(const std::string& pngPath, const std::string& cubePath) {
    const fs::path png = postprocessing::ResolveLutPath(pngPath);
    const fs::path cube = postprocessing::ResolveLutPath(cubePath);
    LutData lut;
    std::string error;
    // The error text from LoadStrip already names the file or the loader's reason.
    if (!LoadStrip(png, lut, error)) {
        std::cerr << kWarnTag << error << "\n" << std::flush;
        return false;
    }
    // WriteConvertedCube prints its own warning, so nothing more is printed here on failure.
    if (!WriteConvertedCube(cube, lut)) return false;
    std::cout << "[PostProcessing][LUT] Saved runtime LUT from PNG: " << DisplayPath(cube) << "\n"
              << std::flush;
    return true;
}

}  // namespace Glimmerstack::packages::postProcessingLut
