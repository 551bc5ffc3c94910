#pragma once
// Where a LUT pass's `.cube` file is and when it was last written, looked at once per draw.
//
// A relative configured path goes through the runtime path search (ResolveLutPath) once, and the
// path found is kept: a look is then one file-status query of the kept path. The search runs again
// when the configured path changes and whenever the kept path names no file, so a file that went
// missing is found again wherever the search finds it (or is created where the search says, the
// path as given). No GL; main thread only.

#include <filesystem>
#include <string>

namespace Glimmerstack::postprocessing {

class LutFileWatch {
public:
    struct Look {
        // False when the file does not exist or its status cannot be read (both count as missing).
        bool exists = false;
        std::filesystem::file_time_type writeTime{};  // meaningful when it exists
    };

    // Looks at the file `configuredPath` names now.
    Look Check(const std::string& configuredPath);
    // The file the last Check looked at: the one to read, or to create when it is missing.
    const std::filesystem::path& File() const { return kept; }

private:
    void Search(const std::string& configuredPath);

    std::string keptFor;  // the configured path `kept` was found for
    std::filesystem::path kept;
    bool known = false;
};

}  // namespace Glimmerstack::postprocessing
