#pragma once
// Where a LUT pass's `.cube` file is and which file stands there now, looked at once per draw.
//
// A relative configured path goes through the runtime path search (ResolveLutPath) until a file
// is found; from then on the path found is kept for that configured path, whatever happens at
// it. Editors save by renaming the old file away or removing it before the new one is written,
// and a link may be renamed over the file: a search in such a moment would find nothing, or
// another file, and the user's file would never be followed again. So a kept file that is
// missing is only looked at again until it is back. Until a file is found, every look searches,
// and the path as given (relative to the working directory) is the one to create. A look is one
// status query of the kept path.
//
// What one watch found, every watch sharing its FoundLutFiles keeps too: an engine gives one to
// the passes of all its windows, so a window opened while the user's file is away follows the
// file the others found rather than searching, finding nothing and grading with a new file of
// its own. No GL; main thread only.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace Glimmerstack::postprocessing {

// The file found for each configured path, kept once found, for the watches that share it.
class FoundLutFiles {
public:
    // The file found for `configuredPath`, or null when none was found yet. Valid until the next
    // Remember.
    const std::filesystem::path* Find(const std::string& configuredPath) const;
    // Keeps `file` for `configuredPath` unless a file is kept for it already: the first find holds.
    void Remember(const std::string& configuredPath, const std::filesystem::path& file);

private:
    std::unordered_map<std::string, std::filesystem::path> files;
};

class LutFileWatch {
public:
    // Which file stands at a path and what state it is in. Two looks at a file nobody changed
    // are equal; a write, a truncation, another file renamed or copied over it (even with its
    // modification time kept, as `cp -p`, `touch -r` or an unpacked archive do) each give a
    // different one: the status-change time moves with every change and cannot be set back.
    struct Stamp {
        // False when nothing is there or its status cannot be read (a link that leads nowhere
        // or into a loop, a folder that cannot be searched): all count as missing.
        bool exists = false;
        std::filesystem::file_time_type writeTime{};  // meaningful when it exists
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t size = 0;
        std::int64_t changeSeconds = 0;
        std::int64_t changeNanoseconds = 0;

        bool operator==(const Stamp&) const = default;
    };

    // A watch of its own, sharing what it finds with no other.
    LutFileWatch();
    // A watch that keeps what any watch sharing `found` found, and tells them what it finds.
    explicit LutFileWatch(std::shared_ptr<FoundLutFiles> found);

    // The file at `file` now (links followed).
    static Stamp StampOf(const std::filesystem::path& file);

    // Looks at the file `configuredPath` names now.
    Stamp Check(const std::string& configuredPath);
    // The file the last Check looked at: the one to read, or to create when none was ever found.
    const std::filesystem::path& File() const { return kept; }
    // A file has stood at File() since the configured path was last set (here or for a watch
    // sharing this one's finds): File() is kept from then on, and nothing is ever created there.
    bool Found() const { return found; }

private:
    std::shared_ptr<FoundLutFiles> shared;
    std::string keptFor;  // the configured path `kept` was found for
    std::filesystem::path kept;
    bool found = false;
};

// When to try again to make a file that could not be made. Each try writes a whole table and
// removes it again, so on a file system that keeps refusing it must not run at every frame: only
// once something changed where the file goes (the nearest entry on its path that stands: its
// folder, or what stands in the way of it), or after a pause. Pure: the caller gives the time.
class LutCreateRetry {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPause = std::chrono::seconds(2);

    // True unless the last try for `file` failed less than kPause before `now` and nothing has
    // changed where the file goes since.
    bool MayTry(const std::filesystem::path& file, Clock::time_point now) const;
    // A try for `file` failed at `now`: where it goes is looked at as the failure left it.
    void Failed(const std::filesystem::path& file, Clock::time_point now);
    // The next try may run at once.
    void Reset() { failed = false; }

private:
    static LutFileWatch::Stamp Surroundings(const std::filesystem::path& file);

    bool failed = false;
    std::filesystem::path failedFile;
    LutFileWatch::Stamp failedAround;
    Clock::time_point failedAt{};
};

}  // namespace Glimmerstack::postprocessing
