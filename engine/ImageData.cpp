/*
 * Reads image headers and decodes images to RGBA8 with stb_image, checking the declared size
 * against the caller's limits before any pixels are decoded. ReadImageSize is the shared gate: the
 * bytes must fit the decoder's int length and pass JpegTablesSound before the header is read.
 * DecodeImageWithin reads the size, refuses a side over maxSide, and otherwise decodes.
 * LoadImageFile first reads the file under the image file limit with ReadImageFile, then decodes
 * it the same way.
 */
#include "engine/ImageData.h"

#include "engine/File.h"
#include "engine/JpegTables.h"

#include <stb/stb_image.h>

#include <climits>

namespace Glimmerstack {
namespace {

// The decoder takes its length as an int.
bool FitsDecoder(std::span<const std::uint8_t> encoded) {
    // An empty span is rejected, and so is one longer than INT_MAX, whose length would be cut
    // short by the int casts below.
    return !encoded.empty() && encoded.size() <= static_cast<std::size_t>(INT_MAX);
}

std::string SideLimitText(const std::string& name, const ImageSize& size, int maxSide) {
    return name + " is " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels, over the " +
           std::to_string(maxSide) + " pixel limit for a side";
}

}  // namespace

bool ReadImageSize(std::span<const std::uint8_t> encoded, ImageSize& size) {
    // The decoder reads a JPEG's tables already for its header.
    if (!FitsDecoder(encoded) || !JpegTablesSound(encoded)) return false;
    int w = 0, h = 0, comp = 0;
    if (stbi_info_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &comp) == 0) return false;
    // A header declaring a zero or negative side is not treated as an image.
    if (w <= 0 || h <= 0) return false;
    size = {w, h};
    return true;
}

bool DecodeImageRgba8(std::span<const std::uint8_t> encoded, ImageRows rows, ImageData& out) {
    // Output is cleared first, so a false return always leaves out empty.
    out.width = out.height = out.channels = 0;
    out.pixels.clear();
    ImageSize declared;
    if (!ReadImageSize(encoded, declared)) return false;
    int w = 0, h = 0, comp = 0;
    // The flip setting is process-wide: set for this decode alone, whatever was left before.
    stbi_set_flip_vertically_on_load(rows == ImageRows::BottomFirst ? 1 : 0);
    std::uint8_t* pixels = stbi_load_from_memory(encoded.data(), static_cast<int>(encoded.size()), &w, &h, &comp, 4);
    // The setting is reset afterwards so other decodes in the process see it off.
    stbi_set_flip_vertically_on_load(0);
    if (pixels == nullptr) return false;
    // The header was what the caller's limits judged: a decode of another size is not this image.
    if (w == declared.width && h == declared.height) {
        out.width = w;
        out.height = h;
        out.channels = 4;
        // The size is multiplied in size_t because 40000 x 40000 x 4 is past the int range.
        out.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    }
    stbi_image_free(pixels);
    // channels is set only when the decoded size matched the header.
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

ImageLoadResult ReadImageFile(const std::filesystem::path& file, FileBytes& encoded) {
    const FileCheck read = ReadFileWithin(file, fileLimits::kImage, encoded);
    ImageLoadResult result;
    // Only an over-limit file is Refused and keeps the check's message; any other read failure is
    // Unreadable and carries no text.
    if (read.status == FileCheckStatus::TooLarge) {
        result.status = ImageLoadStatus::Refused;
        result.message = read.message;
    } else if (!read.Ok()) {
        result.status = ImageLoadStatus::Unreadable;
    }
    return result;
}

ImageLoadResult LoadImageFile(const std::filesystem::path& file, int maxSide, ImageRows rows, ImageData& out) {
    FileBytes encoded;
    const ImageLoadResult read = ReadImageFile(file, encoded);
    // The file's path becomes the name in a side-limit message, and a failed read is returned
    // unchanged.
    return read.Loaded() ? DecodeImageWithin(encoded, file.string(), maxSide, rows, out) : read;
}

}  // namespace Glimmerstack
