/*
 * Wraps a cube reader so that each call records itself under one mutex, then waits on one
 * condition variable until Open sets the flag, its stop token fires, or 30 seconds pass. Every
 * change to the recorded calls, the end flags or the open flag notifies that variable, which wakes
 * the held reads and the Wait methods alike. Close only clears the flag, so reads already let
 * through run on.
 */
#include "LutReaderGate.h"

#include "engine/postprocessing/LutCubeFile.h"

#include <chrono>

namespace testsupport {

namespace {
using LutData = Glimmerstack::postprocessing::Lut3DPostProcess::LutData;
constexpr auto kPatience = std::chrono::seconds(30);
}  // namespace

LutReaderGate::CubeReader LutReaderGate::Reader(CubeReader then) {
    if (!then) {
        // The default forwards to ReadCubeFile and passes the path's string form as its second
        // argument.
        then = [](const std::filesystem::path& file, LutData& out, std::string& error, std::stop_token stop) {
            return Glimmerstack::postprocessing::ReadCubeFile(file, file.string(), out, error, std::move(stop));
        };
    }
    return [this, then](const std::filesystem::path& file, LutData& out, std::string& error, std::stop_token stop) {
        // The slot index is taken when the call is recorded, so the end mark lands in the right
        // slot even while other reads append their own.
        std::size_t index = 0;
        bool through = false;
        {
            std::unique_lock lock(mutex);
            index = calls.size();
            calls.push_back({file, std::this_thread::get_id(), false});
            ended.push_back(false);
            // atOnce counts reads between entry and exit, held ones included; mostAtOnce keeps the
            // peak.
            mostAtOnce = std::max(mostAtOnce, ++atOnce);
            changed.notify_all();
            // Held past all patience (the caller is waiting for this very read, so nobody can
            // open the gate): let it through rather than hang, and say so.
            const bool opened = changed.wait_for(lock, stop, kPatience, [this] { return open; });
            // The stop-token overload of wait_for returns the predicate's value, so the stop is
            // checked separately; heldTooLong is set only on a timeout without a stop.
            calls[index].stopped = stop.stop_requested();
            calls[index].heldTooLong = !opened && !calls[index].stopped;
            through = !calls[index].stopped;
        }
        bool read = false;
        if (through) {
            // The read runs outside the lock, so Open and other readers' bookkeeping are not
            // blocked while it runs.
            read = then(file, out, error, stop);
        } else {
            error = "held read stopped";
        }
        const std::lock_guard lock(mutex);
        --atOnce;
        // Set under the lock after the read finishes, so WaitForEnd wakes only once the reader has
        // returned its result.
        ended[index] = true;
        changed.notify_all();
        return read;
    };
}

void LutReaderGate::Open() {
    const std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
}

void LutReaderGate::Close() {
    const std::lock_guard lock(mutex);
    open = false;
}

bool LutReaderGate::WaitForCalls(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kPatience, [&] { return calls.size() >= count; });
}

bool LutReaderGate::WaitForEnd(std::size_t index) {
    std::unique_lock lock(mutex);
    // The bounds check lets a caller wait for a read that has not yet begun without indexing past
    // the end.
    return changed.wait_for(lock, kPatience, [&] { return index < ended.size() && ended[index]; });
}

std::vector<LutReaderGate::Call> LutReaderGate::Calls() const {
    const std::lock_guard lock(mutex);
    // Returns a copy, so the caller can inspect it while reads go on.
    return calls;
}

int LutReaderGate::MostAtOnce() const {
    const std::lock_guard lock(mutex);
    return mostAtOnce;
}

}  // namespace testsupport
