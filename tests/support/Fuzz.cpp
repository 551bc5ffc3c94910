/*
 * Applies one to four random edits to a byte string, each drawn from the caller's generator, so a
 * fixed seed replays the same damage. MutateBytes picks how many edits to make, and MutateOnce
 * picks one of seven edit kinds to apply at a position in [0, size].
 */
#include "Fuzz.h"

#include <algorithm>

namespace testsupport {
namespace {

size_t Pick(std::mt19937& rng, size_t n) {
    // With n zero this returns 0 instead of building a distribution over [0, n - 1], whose upper
    // bound would wrap around to the largest size_t.
    return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

void MutateOnce(std::string& b, std::mt19937& rng, const std::vector<std::string>& tokens) {
    // The position may equal the size so that inserts can append at the end: a 3-byte string gives
    // a position from 0 to 3.
    const size_t pos = Pick(rng, b.size() + 1);
    switch (Pick(rng, 7)) {
        case 0:
            if (!b.empty()) b[Pick(rng, b.size())] ^= static_cast<char>(1u << Pick(rng, 8));
            break;
        case 1:
            if (!b.empty()) b[Pick(rng, b.size())] = static_cast<char>(Pick(rng, 256));
            break;
        case 2:
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<char>(Pick(rng, 256)));
            break;
        case 3:
            if (!tokens.empty()) b.insert(pos, tokens[Pick(rng, tokens.size())]);
            break;
        case 4:
            // The position is clamped, and erase stops at the end of the string, so asking for 16
            // bytes near the end removes only what is left.
            b.erase(std::min(pos, b.size()), Pick(rng, 16) + 1);
            break;
        case 5: {
            // The copy length is capped by the bytes left after the position; at the end of the
            // string it is 0 and nothing is duplicated.
            const size_t len = std::min<size_t>(Pick(rng, 64) + 1, b.size() - std::min(pos, b.size()));
            b.insert(pos, b.substr(std::min(pos, b.size()), len));
            break;
        }
        default:
            // Case 6 truncates at the position; a position equal to the size leaves the string
            // unchanged.
            b.resize(std::min(b.size(), pos));
            break;
    }
}

}  // namespace

void MutateBytes(std::string& bytes, std::mt19937& rng, const std::vector<std::string>& tokens) {
    // Gives an edit count from 1 to 4.
    const size_t edits = Pick(rng, 4) + 1;
    for (size_t i = 0; i < edits; ++i) MutateOnce(bytes, rng, tokens);
}

}  // namespace testsupport
