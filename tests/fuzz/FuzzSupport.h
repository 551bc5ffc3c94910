#pragma once
// What the file readers' fuzz targets share: the readers take paths, so each input goes to a file
// of this process's own; and their warning lines go nowhere, so the fuzzer's own output stays
// readable. Header-only: each target is one source file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

namespace fuzzsupport {

// The path of `name` in "<temp>/glimmerstack-fuzz-<pid>/" (created on first use).
inline std::string PathOf(const std::string& name) {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("glimmerstack-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return (folder / name).string();
}

// Writes the input to PathOf(name) and returns that path.
inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name) {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// Sends std::cout and std::cerr to a sink for the rest of the run.
inline void SilenceStreams() {
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    static NullBuffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
}

}  // namespace fuzzsupport
