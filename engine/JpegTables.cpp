#include "engine/JpegTables.h"

#include <cstddef>

namespace Glimmerstack {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The byte at `at`, or 0 past the end, as the decoder reads a short file.
std::uint8_t ByteAt(Bytes b, std::size_t at) { return at < b.size() ? b[at] : 0; }

// The Huffman tables defined so far, by class (0 DC, 1 AC) and id, and the kind of frame.
struct TablesSeen {
    bool defined[2][4] = {};
    bool progressive = false;
};

// A DHT segment's tables: each a class-and-id byte, sixteen counts and as many symbols as they
// add up to. False when one adds up to more than the 256 symbols a table holds.
bool ReadHuffmanTables(Bytes b, std::size_t at, std::size_t end, TablesSeen& seen) {
    while (at < end) {
        const std::uint8_t classAndId = ByteAt(b, at);
        std::size_t symbols = 0;
        for (std::size_t i = 1; i <= 16; ++i) symbols += ByteAt(b, at + i);
        if (symbols > 256) return false;
        if ((classAndId >> 4) <= 1 && (classAndId & 15) <= 3) seen.defined[classAndId >> 4][classAndId & 15] = true;
        at += 17 + symbols;
    }
    return true;
}

// A scan header (at its length): every table its components decode with was defined. A baseline
// scan decodes with both of a component's tables; a progressive one with the DC table in its
// first DC pass only, and with the AC table in its AC passes.
bool ScanTablesDefined(Bytes b, std::size_t at, const TablesSeen& seen) {
    const std::size_t components = ByteAt(b, at + 2);
    const std::size_t params = at + 3 + 2 * components;
    const bool dcPass = ByteAt(b, params) == 0;
    const bool firstPass = (ByteAt(b, params + 2) >> 4) == 0;
    const bool usesDc = !seen.progressive || (dcPass && firstPass);
    const bool usesAc = !seen.progressive || !dcPass;
    for (std::size_t i = 0; i < components; ++i) {
        const std::uint8_t tables = ByteAt(b, at + 4 + 2 * i);
        const std::size_t dc = tables >> 4;
        const std::size_t ac = tables & 15;
        if (usesDc && (dc > 3 || !seen.defined[0][dc])) return false;
        if (usesAc && (ac > 3 || !seen.defined[1][ac])) return false;
    }
    return true;
}

// Past a scan's header: its entropy-coded data runs to the next marker that is not a stuffed
// 0xFF 0x00 or a restart marker.
std::size_t SkipScanData(Bytes b, std::size_t at) {
    for (; at + 1 < b.size(); ++at) {
        const std::uint8_t next = b[at + 1];
        if (b[at] == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return at;
    }
    return b.size();
}

}  // namespace

bool JpegTablesSound(Bytes b) {
    // The start of image may follow any number of fill bytes, like every marker.
    std::size_t at = 0;
    while (at < b.size() && b[at] == 0xFF) ++at;
    if (at == 0 || ByteAt(b, at) != 0xD8) return true;
    ++at;
    TablesSeen seen;
    while (at < b.size()) {
        while (at < b.size() && b[at] != 0xFF) ++at;
        while (at < b.size() && b[at] == 0xFF) ++at;
        const std::uint8_t marker = ByteAt(b, at++);
        if (marker == 0xD9) return true;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
        const std::size_t length = static_cast<std::size_t>(ByteAt(b, at)) << 8 | ByteAt(b, at + 1);
        if (length < 2) return true;
        if (marker == 0xC2) seen.progressive = true;
        if (marker == 0xC4 && !ReadHuffmanTables(b, at + 2, at + length, seen)) return false;
        if (marker == 0xDA && !ScanTablesDefined(b, at, seen)) return false;
        at += length;
        if (marker == 0xDA) at = SkipScanData(b, at);
    }
    return true;
}

}  // namespace Glimmerstack
