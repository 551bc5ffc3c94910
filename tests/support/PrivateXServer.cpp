/*
 * Forks Xvfb with -displayfd aimed at a pipe, reads back the display number it chose, and points
 * DISPLAY at it. The destructor restores the earlier DISPLAY, or removes it, then terminates and
 * reaps the child.
 */
#include "PrivateXServer.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

PrivateXServer::PrivateXServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("PrivateXServer: pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("PrivateXServer: fork failed");
    if (pid_ == 0) {
        // The child closes the read end so that only the parent reads from the pipe.
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // If exec fails, the child exits at once, and the parent then reads end-of-file with no
        // digits.
        _exit(127);
    }
    // The parent closes its copy of the write end, so read reports end-of-file once the child
    // exits instead of blocking forever.
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("PrivateXServer: Xvfb did not start");
    }
    display_ = ":" + number;
    // The old value is saved, so the destructor can restore it exactly, or unset DISPLAY if there
    // was none.
    if (const char* old = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        previousDisplay_ = old;
    }
    setenv("DISPLAY", display_.c_str(), 1);
}

PrivateXServer::~PrivateXServer() {
    if (hadDisplay_)
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

int PrivateXServer::Run(const std::string& command) const {
    // Prefixes a shell assignment so that only this command sees the server's display; the result
    // is std::system's raw wait status.
    return std::system(("DISPLAY=" + display_ + " " + command).c_str());
}

}  // namespace testsupport
