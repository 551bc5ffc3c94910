#pragma once
// Small helpers shared by headless and GL tests.

#include <functional>
#include <string>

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

private:
    std::string path_;
};

// Runs fn with standard error (or output) captured and returns what it wrote.
std::string CaptureStderr(const std::function<void()>& fn);
std::string CaptureStdout(const std::function<void()>& fn);

// The what() text of the std::exception fn throws, or "<nothing thrown>".
std::string ThrownMessage(const std::function<void()>& fn);

}  // namespace testsupport
