/*
 * Gives the fuzz targets one temporary folder per process, created on the first path asked for.
 * WriteInput truncates, so each call replaces the last input of that name.
 */
#include "FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

#include <unistd.h>

namespace fuzzsupport {
namespace {

// Drops every character but reports it as written, so silenced streams never enter a failed state.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        // The process id keeps parallel fuzzer processes out of each other's files.
        auto p = std::filesystem::temp_directory_path() / ("glimmerstack-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

}  // namespace

std::string PathOf(const std::string& name) { return (Folder() / name).string(); }

std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name) {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void SilenceStreams() {
    // Static, so the sink outlives both streams that point at it.
    static NullBuffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
}

}  // namespace fuzzsupport
