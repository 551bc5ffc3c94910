#pragma once
// PNG bytes for tests of image readers: real small images, and headers that declare sizes no
// test should ever decode.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A real PNG of `width` x `height` pixels from 8-bit RGBA rows, top row first.
std::string PngRgba(int width, int height, const std::vector<std::uint8_t>& rgba);

// A PNG whose header (IHDR, 8-bit RGBA, CRCs right) declares `width` x `height`, followed by an
// IDAT that holds only a few bytes: the size reads from the header, decoding fails.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height);

}  // namespace testsupport
