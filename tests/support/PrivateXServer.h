#pragma once
// A virtual X server of the test's own, for tests that change server-wide state (keyboard
// layout, input focus) or synthesise input: tests running in parallel on the shared display
// never see each other's keys or layouts. The process's DISPLAY points at it while it lives;
// GLFW must be initialised after construction and terminated before destruction.

#include <string>
#include <sys/types.h>

namespace testsupport {

class PrivateXServer {
public:
    // One screen of `screen` ("WIDTHxHEIGHTxDEPTH"); throws std::runtime_error when Xvfb cannot
    // be started.
    explicit PrivateXServer(const std::string& screen = "640x480x24");
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }
    // Runs a shell command against this server; returns its exit status.
    int Run(const std::string& command) const;

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
};

}  // namespace testsupport
