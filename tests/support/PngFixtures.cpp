/*
 * Builds PNG byte strings. PngRgba encodes real pixels through stb_image_write into a string.
 * PngDeclaring assembles the signature and chunks by hand. PutChunk writes each chunk as a
 * big-endian length, the type, the data and a CRC, as PNG requires.
 */
#include "PngFixtures.h"

#include <stb/stb_image_write.h>

#include <array>

namespace testsupport {
namespace {

void PutU32BE(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Bitwise reflected CRC-32, the variant PNG chunks use, computed without a table; the
        // register starts at all ones and is inverted at the end.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
    PutU32BE(png, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length field.
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    PutU32BE(png, Crc32(typed));
}

}  // namespace

std::string PngRgba(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutU32BE(header, width);
    PutU32BE(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace
    PutChunk(png, "IHDR", header);
    // A zlib stream of one stored block with a single filter byte: far short of any row.
    PutChunk(png, "IDAT", std::string("\x78\x01\x01\x01\x00\xfe\xff\x00\x00\x01\x00\x01", 12));
    // IEND carries no data, so its length field is 0.
    PutChunk(png, "IEND", "");
    return png;
}

}  // namespace testsupport
