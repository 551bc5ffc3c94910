/*
 * Implements the shared test helpers: a temporary directory that deletes itself, scoped changes to
 * the working directory and to the file-size limit, capture of standard output and error, capture
 * of exception messages, and a way to rerun the test binary as a child process. The RAII types
 * undo their change in their destructors, which use the non-throwing error_code overloads or
 * ignore return values. RunSelfCopy and ProbeHook work as a pair. The parent copies the binary and
 * runs it with GLIMMERSTACK_TEST_PROBE set. In the child, a ProbeHook built at static
 * initialisation sees the variable, runs its handler and exits.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// Each name joins the process id and a fresh random number, and up to 100 names are tried.
// create_directory returns false when the name already exists, and the error_code overload turns
// other failures into false as well, so both cases move on to the next name. The constructor
// throws only after every attempt has failed.
TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto p = base / ("glimmerstack-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("TempDir: cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    // A nested rel such as "a/b/c.txt" needs its folders created before the stream can open the
    // file.
    std::filesystem::create_directories(p.parent_path());
    // Binary mode writes the bytes unchanged, embedded NULs included.
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}

std::string TempDir::WriteSparse(const std::string& rel, std::uintmax_t bytes, const std::string& head) const {
    const std::string p = Write(rel, head);
    // resize_file extends the file with zero bytes past head. Example: head "abc" and bytes 10
    // give a 10-byte file that starts "abc" and reads as zeros after that. A bytes value smaller
    // than head.size() cuts the head short.
    std::filesystem::resize_file(p, bytes);
    return p;
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& dir)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedCurrent_ = limit.rlim_cur;
    // SIGXFSZ is ignored before the limit is set, so a write past the limit fails with EFBIG
    // instead of killing the test process.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays in place, which lets the destructor
    // raise the soft limit back again.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("FileSizeLimit: setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    // The limits are read again so that the current hard limit is kept while the saved soft value
    // is put back.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = savedCurrent_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each '\n', and a final newline adds no empty line: "a\nb" and "a\nb\n" both
    // give {"a", "b"}. A '\r' stays in the line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string CaptureStderr(const std::function<void()>& fn) {
    testing::internal::CaptureStderr();
    try {
        fn();
    } catch (...) {
        testing::internal::GetCapturedStderr();
        throw;
    }
    return testing::internal::GetCapturedStderr();
}

std::string CaptureStdout(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

std::string RunSelfCopy(const std::string& exePath, const std::string& workingDir, const std::string& probe) {
    namespace fs = std::filesystem;
    // The copy is made only when exePath does not exist yet, so later calls reuse it.
    // /proc/self/exe is the running binary on Linux, and owner_all gives the owner read, write and
    // execute.
    if (!fs::exists(exePath)) {
        fs::create_directories(fs::path(exePath).parent_path());
        fs::copy_file("/proc/self/exe", exePath);
        fs::permissions(exePath, fs::perms::owner_all);
    }
    // Paths come from TempDir and the test itself: no quotes inside.
    const std::string command = "cd '" + workingDir + "' && GLIMMERSTACK_TEST_PROBE='" + probe + "' '" + exePath +
                                "' 2>&1";
    // The "r" mode reads the child's standard output. The 2>&1 in the command merges its standard
    // error into the same pipe.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("RunSelfCopy: popen failed");
    std::string out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
    // pclose waits for the child to end. Its exit status is ignored, and only the output reaches
    // the caller.
    pclose(pipe);
    return out;
}

ProbeHook::ProbeHook(const char* prefix, void (*handler)(const std::string& argument)) {
    const char* probe = std::getenv("GLIMMERSTACK_TEST_PROBE");
    if (probe == nullptr) return;
    const std::string text(probe);
    const std::string head(prefix);
    // A prefix test. With prefix "paths:" and probe "paths:/tmp/x", the handler receives "/tmp/x".
    if (text.compare(0, head.size(), head) != 0) return;
    handler(text.substr(head.size()));
    // std::_Exit skips stdio flushing and static destructors. Without these flushes, output the
    // handler left buffered for the parent's pipe would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

std::string ThrownMessage(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

}  // namespace testsupport
