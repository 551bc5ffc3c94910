#pragma once
// A stand-in for a LUT pass's file reader that holds every read until the test lets it through,
// so a test sees what a frame does while a read is in progress without timing anything.

#include "engine/postprocessing/Lut3DPostProcess.h"

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace testsupport {

class LutReaderGate {
public:
    using CubeReader = Glimmerstack::postprocessing::Lut3DPostProcess::CubeReader;

    struct Call {
        std::filesystem::path file;
        std::thread::id thread;
        bool stopped = false;      // told to stop while held: it failed without reading
        bool heldTooLong = false;  // let through after half a minute held: the caller waited for it
    };

    // Each read records its call, then waits until the gate is open (and hands the read to
    // `then`, by default the `.cube` reader) or until it is told to stop (and fails); after half
    // a minute it goes through anyway, so code that waits for its own read fails instead of
    // hanging. The gate must outlive every reader it made.
    CubeReader Reader(CubeReader then = {});
    void Open();
    void Close();
    // Until `count` reads have begun (false after half a minute: the code under test never read).
    bool WaitForCalls(std::size_t count);
    // Until the read `index` has ended, stopped or through (false after half a minute).
    bool WaitForEnd(std::size_t index);
    std::vector<Call> Calls() const;
    int MostAtOnce() const;

private:
    mutable std::mutex mutex;
    std::condition_variable_any changed;
    bool open = true;
    std::vector<Call> calls;
    std::vector<bool> ended;
    int atOnce = 0;
    int mostAtOnce = 0;
};

}  // namespace testsupport
