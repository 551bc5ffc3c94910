#pragma once
// What every fuzz target needs: the readers take paths, so each input goes to a file of this
// process's own; and their warning lines go nowhere, so the fuzzer's own output stays readable.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Writes the input to "<temp>/glimmerstack-fuzz-<pid>/<name>" and returns that path.
std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name);

// The path of another file in the same folder (not written).
std::string PathOf(const std::string& name);

// Sends std::cout and std::cerr to a sink for the rest of the run.
void SilenceStreams();

}  // namespace fuzzsupport
