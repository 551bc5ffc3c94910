#pragma once
// Decoded 8-bit RGBA images, and the one way the engine, its packages and the game decode an
// image: its size is read from the header first, and an image whose use cannot need that size
// is refused before a pixel is decoded.
//
// Supported: every format stb_image reads (PNG, JPEG, BMP, TGA, GIF's first frame, ...), 16-bit
// and HDR sources come out as 8-bit RGBA. A file is checked for its kind and against the image
// file limit (engine/FileLimits.h) before it is read, and read whole into memory once.
// Not supported: images whose decoded size differs from the size their header declares (they
// are treated as undecodable). The decoder's vertical-flip setting is process-wide: these
// functions set it for the one decode that asks for bottom-first rows and leave it off.
// Main thread only.

#include "engine/File.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Glimmerstack {

struct ImageData {
    std::string name;
    std::int32_t width = 0;      // 0 when decoding failed
    std::int32_t height = 0;
    std::int32_t channels = 0;   // 4 after a successful decode, else 0
    std::vector<std::uint8_t> pixels;  // RGBA8, top row first unless decoded bottom-first; empty when decoding failed
};

enum class ImageRows { TopFirst, BottomFirst };

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size the encoded image's header declares, without decoding it. False when no decoder
// recognises the bytes.
bool ReadImageSize(std::span<const std::uint8_t> encoded, ImageSize& size);

// Decodes the whole image to RGBA8 into `out` (its name untouched). False, with `out`'s size and
// pixels left empty, when decoding fails or gives another size than the header declares.
bool DecodeImageRgba8(std::span<const std::uint8_t> encoded, ImageRows rows, ImageData& out);

enum class ImageLoadStatus {
    Loaded,
    Unreadable,   // missing, not a regular file, or its bytes could not be read
    Refused,      // over the image file limit, or a side over the caller's limit: not decoded
    Undecodable,  // no decoder recognised or could decode it
};

struct ImageLoadResult {
    ImageLoadStatus status = ImageLoadStatus::Loaded;
    // Why a refused image was refused, naming it and the limit it broke; else empty.
    // "/p/PosterSplash.png is 16384 x 16384 pixels, over the 4096 pixel limit for a side"
    std::string message;

    bool Loaded() const { return status == ImageLoadStatus::Loaded; }
};

// Reads the header, refuses a width or height over `maxSide` (messages call the image `name`),
// then decodes.
ImageLoadResult DecodeImageWithin(std::span<const std::uint8_t> encoded, const std::string& name, int maxSide,
                                  ImageRows rows, ImageData& out);

// Checks the file's kind and size against the image file limit and reads it whole: Loaded with
// `encoded` filled, Refused over the limit (the message names the file and the limit), or
// Unreadable.
ImageLoadResult ReadImageFile(const std::filesystem::path& file, FileBytes& encoded);

// ReadImageFile, then DecodeImageWithin with the file's path as its name.
ImageLoadResult LoadImageFile(const std::filesystem::path& file, int maxSide, ImageRows rows, ImageData& out);

}  // namespace Glimmerstack
