/*
 * Read hands the newest job to a thread started at the first request; Run takes it under the
 * mutex, reads it with the mutex released through Perform, and publishes the result only if
 * nothing stopped that read; TakeFinished gives that result, or what the read threw, to the owner.
 */
#include "engine/postprocessing/LutReadWorker.h"

#include <utility>

namespace Glimmerstack::postprocessing {

LutReadWorker::LutReadWorker(Lut3DPostProcess::CubeReader cubeReader) : readFile(std::move(cubeReader)) {}

void LutReadWorker::Read(Job job) {
    const std::lock_guard lock(mutex);
    // Whatever was read or is being read for an earlier job is out of date now.
    finished.reset();
    failure = nullptr;
    // Run checks the read's own stop source before publishing, so the stopped read's result is
    // dropped.
    if (reading) running.request_stop();
    waiting = std::move(job);
    // The jthread passes its own stop token in as `shutdown`; the destructor requests it.
    if (!thread.joinable()) thread = std::jthread([this](std::stop_token shutdown) { Run(std::move(shutdown)); });
    changed.notify_all();
}

std::optional<LutReadWorker::Result> LutReadWorker::TakeFinished() {
    const std::lock_guard lock(mutex);
    // A failure goes first and is cleared as it is rethrown, so each one surfaces once.
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    return std::exchange(finished, std::nullopt);
}

// A default stop token can never be stopped, so this read always runs to its end.
LutReadWorker::Result LutReadWorker::ReadHere(const Job& job) const { return Perform(job, {}); }

void LutReadWorker::Cancel() {
    const std::lock_guard lock(mutex);
    waiting.reset();
    finished.reset();
    failure = nullptr;
    if (reading) running.request_stop();
}

void LutReadWorker::WaitUntilIdle() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !reading && !waiting; });
}

LutReadWorker::Result LutReadWorker::Perform(const Job& job, std::stop_token stop) const {
    Result result;
    if (!job.file.empty() && readFile(job.file, result.lut, result.error, stop)) return result;
    if (stop.stop_requested()) return result;  // dropped: no identity needed
    // The read failed, but the file no longer matches the stamp taken before the job: a save was
    // under way, so no identity is made.
    if (!job.file.empty() && LutFileWatch::StampOf(job.file) != job.expected) {
        result.error.clear();
        result.superseded = true;
        return result;
    }
    result.lut = Lut3DPostProcess::MakeIdentity(job.identitySize);
    return result;
}

void LutReadWorker::Run(std::stop_token shutdown) {
    std::unique_lock lock(mutex);
    while (changed.wait(lock, shutdown, [this] { return waiting.has_value(); })) {
        const Job job = std::move(*waiting);
        waiting.reset();
        // A fresh stop source per job, so stopping one read never stops the next.
        std::stop_source stop;
        running = stop;
        reading = true;
        // Released for the read, so Read and Cancel can stop it through `running` meanwhile.
        lock.unlock();
        std::optional<Result> result;
        std::exception_ptr thrown;
        {
            const std::stop_callback onShutdown(shutdown, [&stop] { stop.request_stop(); });
            try {
                result = Perform(job, stop.get_token());
            } catch (...) {
                thrown = std::current_exception();
            }
        }
        lock.lock();
        reading = false;
        // Stopped reads belong to a job that is cancelled or outdated: nobody takes them.
        if (!stop.stop_requested()) {
            finished = std::move(result);
            failure = thrown;
        }
        changed.notify_all();
    }
}

}  // namespace Glimmerstack::postprocessing
