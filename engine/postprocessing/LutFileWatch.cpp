#include "engine/postprocessing/LutFileWatch.h"

#include <system_error>

#include "engine/postprocessing/LutCubeFile.h"

namespace fs = std::filesystem;

namespace Glimmerstack::postprocessing {
namespace {

// The one query of a look: a file's modification time is read through its status, so a missing
// file (or one whose status cannot be read) fails it.
LutFileWatch::Look LookAt(const fs::path& file) {
    LutFileWatch::Look look;
    std::error_code ec;
    look.writeTime = fs::last_write_time(file, ec);
    look.exists = !ec;
    if (ec) look.writeTime = {};
    return look;
}

}  // namespace

void LutFileWatch::Search(const std::string& configuredPath) {
    keptFor = configuredPath;
    kept = ResolveLutPath(configuredPath);
    known = true;
}

LutFileWatch::Look LutFileWatch::Check(const std::string& configuredPath) {
    const bool searched = !known || keptFor != configuredPath;
    if (searched) Search(configuredPath);
    Look look = LookAt(kept);
    if (look.exists || searched) return look;
    Search(configuredPath);
    return LookAt(kept);
}

}  // namespace Glimmerstack::postprocessing
