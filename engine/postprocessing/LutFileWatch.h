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
// status query of the kept path. No GL; main thread only.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace Glimmerstack::postprocessing {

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

    // The file at `file` now (links followed).
    static Stamp StampOf(const std::filesystem::path& file);

    // Looks at the file `configuredPath` names now.
    Stamp Check(const std::string& configuredPath);
    // The file the last Check looked at: the one to read, or to create when none was ever found.
    const std::filesystem::path& File() const { return kept; }
    // A file has stood at File() since the configured path was last set: File() is kept from
    // then on, and nothing is ever created there again.
    bool Found() const { return found; }

private:
    std::string keptFor;  // the configured path `kept` was found for
    std::filesystem::path kept;
    bool found = false;
};

}  // namespace Glimmerstack::postprocessing
