#include "engine/ImageData.h"

#include "engine/File.h"

#include <stb/stb_image.h>

#include <climits>

namespace Glimmerstack {
namespace {

// The decoder takes its length as an int.
bool FitsDecoder(std::span<const std::uint8_t> encoded) {
    return !encoded.empty() && encoded.size() <= static_cast<std::size_t>(INT_MAX);
}

// The byte at `at`, or 0 past the end, as the decoder reads a short file.
std::uint8_t ByteAt(std::span<const std::uint8_t> b, std::size_t at) { return at < b.size() ? b[at] : 0; }

// A DHT segment's tables: each a class byte, sixteen counts and as many symbols as they add up
// to. False when one adds up to more than the 256 symbols a table holds.
bool HuffmanTablesFit(std::span<const std::uint8_t> b, std::size_t at, std::size_t end) {
    while (at < end) {
        std::size_t symbols = 0;
        for (std::size_t i = 1; i <= 16; ++i) symbols += ByteAt(b, at + i);
        if (symbols > 256) return false;
        at += 17 + symbols;
    }
    return true;
}

// Past a scan's header: its entropy-coded data runs to the next marker that is not a stuffed
// 0xFF 0x00 or a restart marker.
std::size_t SkipScanData(std::span<const std::uint8_t> b, std::size_t at) {
    for (; at + 1 < b.size(); ++at) {
        const std::uint8_t next = b[at + 1];
        if (b[at] == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return at;
    }
    return b.size();
}

// The installed decoder (stb_image 2.27) builds a JPEG Huffman table without checking that its
// counts add up to at most 256 symbols, and writes the rest past the table, over the decoder's
// own state (later versions refuse it). Such a file is no JPEG: its segments are walked as the
// decoder walks them (it looks past stray bytes for the next marker, and tables may come between
// the scans of a progressive JPEG), and one with such a table is refused before the decoder sees
// it. Anything else is left to the decoder.
bool JpegTablesFit(std::span<const std::uint8_t> b) {
    // The start of image may follow any number of fill bytes, like every marker.
    std::size_t at = 0;
    while (at < b.size() && b[at] == 0xFF) ++at;
    if (at == 0 || ByteAt(b, at) != 0xD8) return true;
    ++at;
    while (at < b.size()) {
        while (at < b.size() && b[at] != 0xFF) ++at;
        while (at < b.size() && b[at] == 0xFF) ++at;
        const std::uint8_t marker = ByteAt(b, at++);
        if (marker == 0xD9) return true;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
        const std::size_t length = static_cast<std::size_t>(ByteAt(b, at)) << 8 | ByteAt(b, at + 1);
        if (length < 2) return true;
        if (marker == 0xC4 && !HuffmanTablesFit(b, at + 2, at + length)) return false;
        at += length;
        if (marker == 0xDA) at = SkipScanData(b, at);
    }
    return true;
}

std::string SideLimitText(const std::string& name, const ImageSize& size, int maxSide) {
    return name + " is " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels, over the " +
           std::to_string(maxSide) + " pixel limit for a side";
}

}  // namespace

bool ReadImageSize(std::span<const std::uint8_t> encoded, ImageSize& size) {
    // The decoder reads a JPEG's tables already for its header.
    if (!FitsDecoder(encoded) || !JpegTablesFit(encoded)) return false;
    int w = 0, h = 0, comp = 0;
    if (stbi_info_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &comp) == 0) return false;
    if (w <= 0 || h <= 0) return false;
    size = {w, h};
    return true;
}

bool DecodeImageRgba8(std::span<const std::uint8_t> encoded, ImageRows rows, ImageData& out) {
    out.width = out.height = out.channels = 0;
    out.pixels.clear();
    ImageSize declared;
    if (!ReadImageSize(encoded, declared)) return false;
    int w = 0, h = 0, comp = 0;
    // The flip setting is process-wide: set for this decode alone, whatever was left before.
    stbi_set_flip_vertically_on_load(rows == ImageRows::BottomFirst ? 1 : 0);
    std::uint8_t* pixels = stbi_load_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &comp, 4);
    stbi_set_flip_vertically_on_load(0);
    if (pixels == nullptr) return false;
    // The header was what the caller's limits judged: a decode of another size is not this image.
    if (w == declared.width && h == declared.height) {
        out.width = w;
        out.height = h;
        out.channels = 4;
        out.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    }
    stbi_image_free(pixels);
    return out.channels == 4;
}

ImageLoadResult DecodeImageWithin(std::span<const std::uint8_t> encoded, const std::string& name, int maxSide,
                                  ImageRows rows, ImageData& out) {
    ImageLoadResult result;
    ImageSize size;
    if (!ReadImageSize(encoded, size)) {
        result.status = ImageLoadStatus::Undecodable;
    } else if (size.width > maxSide || size.height > maxSide) {
        result.status = ImageLoadStatus::Refused;
        result.message = SideLimitText(name, size, maxSide);
    } else if (!DecodeImageRgba8(encoded, rows, out)) {
        result.status = ImageLoadStatus::Undecodable;
    }
    return result;
}

ImageLoadResult ReadImageFile(const std::filesystem::path& file, std::vector<std::uint8_t>& encoded) {
    const FileCheck check = CheckFileToRead(file, fileLimits::kImage);
    ImageLoadResult result;
    std::string error;
    if (check.status == FileCheckStatus::TooLarge) {
        result.status = ImageLoadStatus::Refused;
        result.message = check.message;
    } else if (!check.Ok() || !ReadFileWithin(file, fileLimits::kImage, encoded, error)) {
        result.status = ImageLoadStatus::Unreadable;
    }
    return result;
}

ImageLoadResult LoadImageFile(const std::filesystem::path& file, int maxSide, ImageRows rows, ImageData& out) {
    std::vector<std::uint8_t> encoded;
    const ImageLoadResult read = ReadImageFile(file, encoded);
    return read.Loaded() ? DecodeImageWithin(encoded, file.string(), maxSide, rows, out) : read;
}

}  // namespace Glimmerstack
