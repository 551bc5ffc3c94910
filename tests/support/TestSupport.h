#pragma once
// Small helpers shared by headless and GL tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh empty directory under the system temp dir, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes bytes to path()/rel (creating parent folders) and returns the full path.
    std::string Write(const std::string& rel, const std::string& bytes) const;
    // Writes `head` to path()/rel and extends the file with a hole to `bytes` in all (a 2 GiB
    // file costs no disk); returns the full path.
    std::string WriteSparse(const std::string& rel, std::uintmax_t bytes, const std::string& head = {}) const;

private:
    std::string path_;
};

// Sets the process's working directory for its lifetime, restoring the previous one after.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& dir);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// Lowers the largest file size this process may write for its lifetime, so that a write past
// it fails as it would on a full disk (EFBIG; SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long savedCurrent_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// The text's lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

// Runs fn with standard error (or output) captured and returns what it wrote.
std::string CaptureStderr(const std::function<void()>& fn);
std::string CaptureStdout(const std::function<void()>& fn);

// Copies the running test binary to exePath (once) and runs the copy in workingDir with
// GLIMMERSTACK_TEST_PROBE=probe set; returns what it wrote to standard output and error.
// Lets a test see what code does when the executable and the working directory lie in a
// tree of the test's own making; the binary answers probes through ProbeHook.
std::string RunSelfCopy(const std::string& exePath, const std::string& workingDir, const std::string& probe);

// Registers a probe handler at static-initialisation time: when GLIMMERSTACK_TEST_PROBE starts
// with `prefix`, `handler` gets the rest of it, and the process exits without running tests.
struct ProbeHook {
    ProbeHook(const char* prefix, void (*handler)(const std::string& argument));
};

// The what() text of the std::exception fn throws, or "<nothing thrown>".
std::string ThrownMessage(const std::function<void()>& fn);

}  // namespace testsupport
