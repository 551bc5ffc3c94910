#include "engine/postprocessing/LutFileWatch.h"

#include <sys/stat.h>

#include <chrono>

#include "engine/postprocessing/LutCubeFile.h"

namespace fs = std::filesystem;

namespace Glimmerstack::postprocessing {
namespace {

fs::file_time_type FileTime(const timespec& t) {
    using std::chrono::duration_cast;
    const auto sinceEpoch = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    return std::chrono::file_clock::from_sys(
        std::chrono::system_clock::time_point(duration_cast<std::chrono::system_clock::duration>(sinceEpoch)));
}

}  // namespace

LutFileWatch::Stamp LutFileWatch::StampOf(const fs::path& file) {
    Stamp stamp;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.writeTime = FileTime(st.st_mtim);
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.changeSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    stamp.changeNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return stamp;
}

LutFileWatch::Stamp LutFileWatch::Check(const std::string& configuredPath) {
    if (keptFor != configuredPath) {
        keptFor = configuredPath;
        found = false;
    }
    if (!found) kept = ResolveLutPath(configuredPath);
    const Stamp stamp = StampOf(kept);
    found = found || stamp.exists;
    return stamp;
}

}  // namespace Glimmerstack::postprocessing
