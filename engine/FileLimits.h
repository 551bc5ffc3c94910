#pragma once
// How large a file of each kind may be before the engine, its packages or the game read it.
//
// Every reader checks its file's kind (a regular file) and size against one of these before it
// reads a byte, so a file replaced by something huge, a directory or a device is refused at once
// with a message naming the file and the limit, instead of costing gigabytes or crashing a library
// whose sizes are ints. The limits are far above any real file of the kind; readers that go line
// by line also bound a line's length, so their memory never follows the file's size.

#include <cstddef>
#include <cstdint>

namespace Glimmerstack {

// One kind of file: the most bytes it may hold, and how a message names the kind.
struct FileSizeLimit {
    std::uintmax_t bytes = 0;
    const char* kind = "";  // "a shader source": reads after "the limit for"
};

namespace fileLimits {

inline constexpr std::uintmax_t kKiB = 1024;
inline constexpr std::uintmax_t kMiB = 1024 * kKiB;
inline constexpr std::uintmax_t kGiB = 1024 * kMiB;

// A save through a chain of symbolic links writes the file at its end; as many links as the kernel
// follows in one path (its MAXSYMLINKS), since a longer chain is a loop no open would get through.
inline constexpr int kSymbolicLinkHops = 40;

// config.ini is read line by line, so its size only bounds the time spent on it; generous enough
// for a file of millions of junk lines to be read and reported, not refused.
inline constexpr FileSizeLimit kStartupConfig{64 * kMiB, "a startup config file"};
inline constexpr std::size_t kStartupConfigLineBytes = 4 * kKiB;

// The UI library keeps a layout file's size in an int and parses it in memory.
inline constexpr FileSizeLimit kUiLayout{4 * kMiB, "a UI layout file"};

// A bindings file of every map the editor can make is tens of KB.
inline constexpr FileSizeLimit kBindings{16 * kMiB, "an input bindings file"};

// What a bindings file may ask for within its size: parsed, a JSON value costs up to a few
// hundred bytes, and a binding node about 600 bytes and its text in each copy of the registry the
// game keeps (global, lobby, join, one per player). The reader's own copies (an action's
// "default" group, both buttons of an old toggle, the action's name in every node) multiply
// nodes and text without more JSON, so they count too. Any file within these loads in a second
// or two and under 300 MB with four players; the game's own file is far below each.
inline constexpr std::size_t kBindingsJsonValues = 256 * 1024;  // 250 times the game's file; parsed, < 100 MB
inline constexpr std::size_t kBindingsNodes = 32 * 1024;        // 190 times the game's; 20 MB a registry copy
inline constexpr std::size_t kBindingsNodeText = 8 * kMiB;      // names, GUIDs; the game's file has 3 KB

// Shader sources and other whole text files read through ReadTextFile.
inline constexpr FileSizeLimit kTextFile{4 * kMiB, "a text file"};

// Large CJK fonts reach 20-30 MB.
inline constexpr FileSizeLimit kFont{64 * kMiB, "a font file"};

// A glyph's outline is a small program (a CFF charstring and the subroutines it calls) or a tree of
// TrueType components, which the font checks run once, as stb_truetype will, when a face loads.
// Real glyphs take tens to a few hundred steps and nest components two or three deep; these bound
// what a damaged font costs at load and the vertices stb allocates for one glyph.
inline constexpr std::uint64_t kFontGlyphOutlineSteps = 64 * 1024;
inline constexpr std::uint64_t kFontOutlineSteps = 64 * 1024 * 1024;  // all glyphs of one font
inline constexpr int kFontComponentDepth = 16;

// The largest text drawn, in pixels (the HUD's end messages; the loading texts reach 240 on a 4K
// screen). A font is opened only if each of its glyphs fits one 1024-texel atlas page at this size,
// so no text the game draws later meets a glyph no page holds. Text fonts' glyphs stay within 1.8
// times their hhea line height (the HUD font's within 1.25), and this admits up to 2.03.
inline constexpr int kFontLargestPixelSize = 500;

// A 256-point .cube (16.7 million rows) is legal and about 450-600 MB written plainly. It is read
// line by line; a row never needs more than a few dozen bytes.
inline constexpr FileSizeLimit kCube{1 * kGiB, "a LUT file"};
inline constexpr std::size_t kCubeLineBytes = 4 * kKiB;

// A LUT pass reads its first table where it draws only up to this size: a 48-point table (some
// 3.6 MB) reads in tens of milliseconds. A larger one is read on the pass's reader thread with
// the identity standing in, so a window opened under a 256-point table (a player joining) does
// not stop the game for the seconds its read takes.
inline constexpr std::uintmax_t kCubeFirstReadInFrameBytes = 4 * kMiB;

// A .gltf's JSON; a .glb with its binary chunk, and a glTF's external buffers, may be hundreds of MB.
inline constexpr FileSizeLimit kGltfJson{256 * kMiB, "a glTF file"};
inline constexpr FileSizeLimit kGltfBinary{1 * kGiB, "a binary glTF file or buffer"};

// Parsed JSON and the loader's records cost some hundreds of bytes a value (an empty node
// object a hundred times its three bytes), so a glTF's JSON is also bounded by its count of
// values (objects, arrays, numbers, strings...), which keeps a load under about 700 MB. A real
// map holds some thousands; a data URI buffer, however large, is one.
inline constexpr std::size_t kGltfJsonValues = 2 * 1024 * 1024;

// What one glTF file may build, summed over every primitive of every mesh (a primitive that reuses
// another's accessors builds its vertices again). The shipped map builds about 10,000 vertices and
// 42,000 indices, a detailed map of this kind some hundred thousand; at these limits the meshes
// take 256 MiB (48 bytes a vertex, 4 an index), plus scratch while one mesh is built.
inline constexpr std::uint64_t kGltfVertices = 4 * 1024 * 1024;
inline constexpr std::uint64_t kGltfIndices = 16 * 1024 * 1024;
// Decoded pixels of one glTF file's images, each source counted once however many images and
// textures use it: 512 MB of RGBA, eight textures at the side limit below or thirty-two of 2048.
inline constexpr std::uint64_t kGltfImagePixels = 128 * 1024 * 1024;
// Nodes on one path from a root down, the root counted. Real models nest tens of levels, long
// rigs a few hundred; whoever walks the tree (the scene, the map's collision) pays for each node
// by its depth.
inline constexpr std::uint64_t kGltfNodeDepth = 1024;

// PNG and JPEG files the engine decodes: glTF textures, the poster, LUT strips.
inline constexpr FileSizeLimit kImage{256 * kMiB, "an image file"};

// Decoded images are four bytes a pixel: a side of 4096 is 64 MB, the largest texture a map of
// this kind ships and one decode in well under a second; one of 8192 takes 256 MB (twice that
// while it decodes) and seconds of the load.
inline constexpr int kTextureMaxSide = 4096;
// The loading poster fills one window for a moment; larger ones are skipped.
inline constexpr int kPosterMaxSide = 4096;

}  // namespace fileLimits
}  // namespace Glimmerstack
