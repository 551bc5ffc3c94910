#pragma once
// Bounded reads over a font file for the font checks (engine/font/FontCheck.h). Every read names
// what it reads; one outside the bytes throws FontDamage with that name instead of reading there.
// Internal to the font module.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace Glimmerstack::font::fontcheck {

// A font that stb_truetype must not be given: `what()` says which structure is unsound.
struct FontDamage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A font that stb_truetype itself refuses (its init returns 0): not a font it can use at all.
struct NotAFont : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const std::string& what) { throw FontDamage(what); }

inline void Require(bool sound, const char* what) {
    if (!sound) Fail(what);
}

// stb_truetype keeps outline points as 16-bit numbers, converting them from float: a point that
// does not fit would make the conversion undefined.
inline bool InInt16Range(float v) { return v > -32769.0f && v < 32768.0f; }

// Big-endian view of a table or of a range inside one; offsets are relative to its start.
class FontBytes {
public:
    FontBytes() = default;
    explicit FontBytes(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    std::size_t Size() const { return bytes.size(); }
    bool Has(std::uint64_t at, std::uint64_t count) const { return at <= bytes.size() && count <= bytes.size() - at; }

    FontBytes Range(std::uint64_t at, std::uint64_t count, const char* what) const {
        Require(Has(at, count), what);
        return FontBytes(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(count)));
    }
    // From `at` to the end.
    FontBytes From(std::uint64_t at, const char* what) const {
        Require(at <= bytes.size(), what);
        return Range(at, bytes.size() - at, what);
    }

    // `count` (1..4) bytes as one big-endian number.
    std::uint32_t Get(std::uint64_t at, int count, const char* what) const {
        Require(Has(at, static_cast<std::uint64_t>(count)), what);
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 8) | bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
        return v;
    }
    std::uint8_t U8(std::uint64_t at, const char* what) const { return static_cast<std::uint8_t>(Get(at, 1, what)); }
    std::uint16_t U16(std::uint64_t at, const char* what) const { return static_cast<std::uint16_t>(Get(at, 2, what)); }
    std::int16_t S16(std::uint64_t at, const char* what) const { return static_cast<std::int16_t>(U16(at, what)); }
    std::uint32_t U32(std::uint64_t at, const char* what) const { return Get(at, 4, what); }

private:
    std::span<const std::uint8_t> bytes;
};

}  // namespace Glimmerstack::font::fontcheck
