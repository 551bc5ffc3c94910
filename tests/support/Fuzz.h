#pragma once
// Byte mutations for feeding readers damaged input from fixed seeds (reproducible runs).

#include <random>
#include <string>
#include <vector>

namespace testsupport {

// Applies one to four random edits to `bytes`: flip a bit, overwrite or insert a byte (often one
// of `tokens`' characters or a whole token), delete or duplicate a range, truncate.
void MutateBytes(std::string& bytes, std::mt19937& rng, const std::vector<std::string>& tokens);

}  // namespace testsupport
