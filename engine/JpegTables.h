#pragma once
// The one check a JPEG passes before the installed decoder (stb_image 2.27) reads it, for two
// faults of that decoder that later versions mend: it builds a Huffman table without checking
// that its counts add up to at most 256 symbols, writing the rest past the table over its own
// state; and it decodes a scan with a table no segment defined, reading whatever memory held.
// Such a file is no JPEG. Its segments are walked as the decoder walks them (past fill bytes
// and stray bytes to the next marker, over each scan's data, with tables between the scans of
// a progressive JPEG); anything the walk does not understand is left to the decoder, which
// refuses it on its own. Pure, no allocation.

#include <cstdint>
#include <span>

namespace Glimmerstack {

// False for a JPEG with a Huffman table of more than 256 symbols, or a scan that decodes with
// a table not defined before it; true for every other JPEG and everything that is no JPEG.
bool JpegTablesSound(std::span<const std::uint8_t> encoded);

}  // namespace Glimmerstack
