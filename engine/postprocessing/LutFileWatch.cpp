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

const fs::path* FoundLutFiles::Find(const std::string& configuredPath) const {
    const auto it = files.find(configuredPath);
    return it != files.end() ? &it->second : nullptr;
}

void FoundLutFiles::Remember(const std::string& configuredPath, const fs::path& file) {
    files.try_emplace(configuredPath, file);
}

LutFileWatch::LutFileWatch() : LutFileWatch(std::make_shared<FoundLutFiles>()) {}

LutFileWatch::LutFileWatch(std::shared_ptr<FoundLutFiles> found) : shared(std::move(found)) {}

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
    if (!found) {
        // Another watch's find holds for this one too: searching now could find nothing, or a
        // stray file, while the user's file is away.
        if (const fs::path* known = shared->Find(configuredPath)) {
            kept = *known;
            found = true;
        } else {
            kept = ResolveLutPath(configuredPath);
        }
    }
    const Stamp stamp = StampOf(kept);
    if (!found && stamp.exists) {
        found = true;
        shared->Remember(configuredPath, kept);
    }
    return stamp;
}

// [SECTION] Retrying a file that could not be made

LutFileWatch::Stamp LutCreateRetry::Surroundings(const fs::path& file) {
    // A folder that is missing, or a file standing where a folder should be, is looked past to
    // the entry above it: that one changes when the way is cleared.
    for (fs::path at = file.parent_path();; at = at.parent_path()) {
        const fs::path look = at.empty() ? fs::path(".") : at;
        const LutFileWatch::Stamp stamp = LutFileWatch::StampOf(look);
        if (stamp.exists || at.empty() || at == at.parent_path()) return stamp;
    }
}

bool LutCreateRetry::MayTry(const fs::path& file, Clock::time_point now) const {
    if (!failed || file != failedFile || now - failedAt >= kPause) return true;
    return Surroundings(file) != failedAround;
}

void LutCreateRetry::Failed(const fs::path& file, Clock::time_point now) {
    failed = true;
    failedFile = file;
    failedAround = Surroundings(file);
    failedAt = now;
}

}  // namespace Glimmerstack::postprocessing
