#pragma once
// Driving real windows on a PrivateXServer from inside a running loop: the first line a shell
// command prints (an xdotool window id), and a script of steps run one per pass.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline std::string FirstLineOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[128];
        if (fgets(buffer, sizeof buffer, pipe)) out = buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Each step runs its command once (none when empty), then waits (in real time, at most the
// runner's time-out, 3 s unless given) until its condition holds in some pass.
struct Step {
    std::string name;
    std::function<void()> command;
    std::function<bool()> done;
};

class StepRunner {
public:
    explicit StepRunner(std::vector<Step> steps, std::chrono::milliseconds timeout = std::chrono::seconds(3))
        : steps_(std::move(steps)), timeout_(timeout) {}
    // True when the script has ended (finished or timed out).
    bool Pass() {
        using Clock = std::chrono::steady_clock;
        if (index_ >= steps_.size()) return true;
        Step& step = steps_[index_];
        if (!started_) {
            if (step.command) step.command();
            started_ = true;
            since_ = Clock::now();
        }
        if (step.done()) {
            ++index_;
            started_ = false;
        } else if (Clock::now() - since_ > timeout_) {
            failed_ = step.name;
            index_ = steps_.size();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return index_ >= steps_.size();
    }
    // The step that timed out; empty when none did.
    const std::string& Failed() const { return failed_; }
    // The step running now ("" once the script ended): tells where a run stopped early.
    std::string Current() const { return index_ < steps_.size() ? steps_[index_].name : ""; }

private:
    std::vector<Step> steps_;
    std::chrono::milliseconds timeout_;
    size_t index_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point since_;
    std::string failed_;
};

}  // namespace testsupport
