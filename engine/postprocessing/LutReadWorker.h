#pragma once
// Reads a LUT pass's `.cube` files on a thread of its own, so a file that takes seconds to read
// (a legal 256-point table is some 450 MB of text) never holds up the frame that saw it change.
//
// One read at a time, one thread per worker. A request made while a read runs stops that read
// (its table would be out of date) and is read as soon as it has stopped; a request still
// waiting is replaced. So the newest request always wins, a change is never lost however many
// arrive during a long read, and reads never pile up. A read stops within one buffer of its
// file (ReadCubeFile), so neither a new request nor the destructor waits for a whole read.
//
// The thread starts at the first request; the destructor stops and joins it. Requests and
// results change hands under one mutex. Every operation is for the one thread that owns the
// worker (the frame loop); only the reader runs on the worker's thread. No GL: whoever takes a
// finished table uploads it.

#include "engine/postprocessing/Lut3DPostProcess.h"
#include "engine/postprocessing/LutFileWatch.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace Glimmerstack::postprocessing {

class LutReadWorker {
public:
    struct Job {
        std::filesystem::path file;  // empty: no file, the identity stands in
        int identitySize = 2;        // N of the identity for a missing or refused file
        // The file as it was looked at before the read was asked for. A read that fails while
        // another file (or none) stands there has met a save in progress, not a bad file.
        LutFileWatch::Stamp expected{};
    };
    struct Result {
        Lut3DPostProcess::LutData lut;  // a valid table: the file's, or the identity in its place
        std::string error;              // why the file was refused; empty when it was read
        // The read failed while the file was being replaced or removed: `lut` is empty, and what
        // stands at the path now is for the next look to judge.
        bool superseded = false;
    };

    explicit LutReadWorker(Lut3DPostProcess::CubeReader cubeReader);
    // The thread, the last member, is stopped and joined first; its stop reaches the read in
    // progress through Run's stop callback.
    ~LutReadWorker() = default;
    LutReadWorker(const LutReadWorker&) = delete;
    LutReadWorker& operator=(const LutReadWorker&) = delete;

    // Queues a read of `job` on the worker's thread, replacing whatever was asked before.
    void Read(Job job);
    // The table of the newest job once it has been read; empty while it is being read or when
    // nothing was asked. Rethrows what the reader threw (as a read on this thread would have).
    std::optional<Result> TakeFinished();
    // Reads `job` on the calling thread and waits for it: for set-up, when there is no table to
    // grade with meanwhile.
    Result ReadHere(const Job& job) const;
    // Forgets every job asked so far and any table not taken; the read in progress stops.
    void Cancel();
    // Blocks until the newest job has been read (or dropped by Cancel), so its table is there to
    // take. For tools and tests that must see a reload land; the frame loop never waits.
    void WaitUntilIdle();

private:
    void Run(std::stop_token shutdown);
    Result Perform(const Job& job, std::stop_token stop) const;

    const Lut3DPostProcess::CubeReader readFile;
    std::mutex mutex;
    std::condition_variable_any changed;  // a job was asked for, or a read ended
    std::optional<Job> waiting;
    bool reading = false;
    std::stop_source running{std::nostopstate};  // of the read in progress
    std::optional<Result> finished;
    std::exception_ptr failure;  // what the newest read threw instead of finishing
    // Last: stopped and joined before the state above goes.
    std::jthread thread;
};

}  // namespace Glimmerstack::postprocessing
