#include "engine/File.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace Glimmerstack {
namespace {

using CandidateList = std::vector<fs::path>;

fs::path NormalizedAbsolute(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) abs = p;
    return abs.lexically_normal();
}

void AddCandidate(CandidateList& list, const fs::path& p) {
    if (!p.empty()) list.push_back(p.lexically_normal());
}

void AddRootCandidates(CandidateList& list, const fs::path& root, const fs::path& rel) {
    if (root.empty()) return;
    AddCandidate(list, root / rel);
    AddCandidate(list, root / "game" / rel);
}

void AddRootAndParents(CandidateList& list, const fs::path& root, const fs::path& rel) {
    if (root.empty()) return;
    fs::path dir = root.lexically_normal();
    while (true) {
        AddRootCandidates(list, dir, rel);
        fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir) break;
        dir = parent;
    }
}

fs::path ExecutableDirectory() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    return fs::path(std::string(buf, static_cast<size_t>(n))).parent_path();
}

fs::path WorkingDirectory() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path() : cwd;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    if (ec) return false;
    return fs::status_known(st) && st.type() != fs::file_type::not_found;
}

}  // namespace

std::string ResolveRuntimePath(const char* path) {
    if (path == nullptr || *path == '\0') return {};
    const fs::path rel(path);
    if (rel.has_root_directory()) return NormalizedAbsolute(rel).string();

    CandidateList list;
    AddCandidate(list, rel);
    const fs::path cwd = WorkingDirectory();
    AddRootCandidates(list, cwd, rel);
    const fs::path exeDir = ExecutableDirectory();
    AddRootCandidates(list, exeDir, rel);
    AddRootAndParents(list, exeDir, rel);
    AddRootAndParents(list, cwd, rel);

    for (const fs::path& candidate : list) {
        if (Exists(candidate)) return NormalizedAbsolute(candidate).string();
    }
    return std::string(path);
}

std::string ReadTextFile(const char* path) {
    const std::string resolved = ResolveRuntimePath(path);
    std::ifstream file;
    // A directory opens as a stream on Linux and reads as empty: that would pass for an empty file.
    std::error_code ec;
    if (!fs::is_directory(resolved, ec)) file.open(resolved, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        const std::string what = std::string("ReadTextFile: cannot open: ") + (path ? path : "<null>") +
                                 " resolved=\"" + resolved + "\"";
        std::cerr << "[WARN] " << what << "\n";
        throw std::runtime_error(what);
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.erase(0, 3);
    }
    return text;
}

FileReplaceResult ReplaceFile(const fs::path& file, const std::function<bool(std::ostream&)>& body) {
    std::error_code ec;
    // Renaming a file over a directory fails only after the temporary is written: say it early.
    if (fs::is_directory(file, ec)) return FileReplaceResult::CannotOpen;
    const fs::path tmp = file.string() + ".tmp";
    std::ofstream os(tmp, std::ios::binary | std::ios::trunc);
    if (!os.is_open()) return FileReplaceResult::CannotOpen;
    bool ok = body(os) && static_cast<bool>(os.flush());
    os.close();
    ok = ok && !os.fail();
    if (ok) {
        fs::rename(tmp, file, ec);
        ok = !ec;
    }
    if (ok) return FileReplaceResult::Replaced;
    fs::remove(tmp, ec);
    return FileReplaceResult::WriteFailed;
}

}  // namespace Glimmerstack
