#include "engine/File.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

std::atomic<std::uint64_t> resolutionCount{0};

bool Exists(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::status(p, ec);
    if (ec) return false;
    return fs::status_known(st) && st.type() != fs::file_type::not_found;
}

}  // namespace

std::uint64_t RuntimePathResolutionCount() { return resolutionCount.load(std::memory_order_relaxed); }

std::string ResolveRuntimePath(const char* path) {
    resolutionCount.fetch_add(1, std::memory_order_relaxed);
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

TextFile ReadRuntimeTextFile(const char* path, const FileSizeLimit& limit) {
    TextFile file{ResolveRuntimePath(path), {}};
    const std::string given = std::string(path ? path : "<null>") + " resolved=\"" + file.path + "\"";
    std::string& text = file.text;
    std::string error;
    // A directory is refused, not read as an empty text.
    if (const FileCheck read = ReadFileWithin(file.path, limit, text); read.status == FileCheckStatus::TooLarge) {
        error = "ReadTextFile: too large: " + given + " (" + std::to_string(read.size) + " bytes, over the " +
                ByteSizeText(limit.bytes) + " limit for " + limit.kind + ")";
    } else if (read.status == FileCheckStatus::Missing) {
        error = "ReadTextFile: cannot open: " + given;
    } else if (!read.Ok()) {
        // A file that is there but cannot be read (a directory, a device, no permission) says why.
        error = "ReadTextFile: cannot open: " + given + " (" + read.message + ")";
    }
    if (!error.empty()) {
        std::cerr << "[WARN] " << error << "\n";
        throw std::runtime_error(error);
    }
    if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.erase(0, 3);
    }
    return file;
}

std::string ReadTextFile(const char* path, const FileSizeLimit& limit) {
    return ReadRuntimeTextFile(path, limit).text;
}

// [SECTION] Checked reading

namespace {

FileCheck CheckStat(const fs::path& file, const struct stat& st, const FileSizeLimit& limit) {
    FileCheck check;
    if (S_ISDIR(st.st_mode)) {
        check.status = FileCheckStatus::NotRegular;
        check.message = file.string() + " is a directory, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        check.status = FileCheckStatus::NotRegular;
        check.message = file.string() + " is not a regular file";
    } else {
        check.size = static_cast<std::uintmax_t>(st.st_size);
        if (check.size > limit.bytes) {
            check.status = FileCheckStatus::TooLarge;
            check.message = file.string() + " is " + std::to_string(check.size) + " bytes, over the " +
                            ByteSizeText(limit.bytes) + " limit for " + limit.kind;
        }
    }
    return check;
}

FileCheck Unreadable(const fs::path& file, int error) {
    FileCheck check;
    check.status = FileCheckStatus::Unreadable;
    check.message = ReadFailureText(file, error);
    return check;
}

// Where the chain of symbolic links that `file` starts ends: `file` itself when it is no link, else
// the last link's target (a relative one taken from its link's folder), whether or not anything
// stands there. Nothing when a link cannot be read or the chain is longer than the kernel follows,
// and then `why` (when given) says which.
std::optional<fs::path> FinalLinkTarget(const fs::path& file, std::error_code* why = nullptr) {
    fs::path at = file;
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
        if (hops == fileLimits::kSymbolicLinkHops) ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        const fs::path target = ec ? fs::path() : fs::read_symlink(at, ec);
        if (ec) {
            if (why != nullptr) *why = ec;
            return std::nullopt;
        }
        // Not normalised: "dir/../x" must mean what the kernel makes of it when "dir" is a link.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
}

// Why `file`, which could not be looked at (`error`), cannot be read: for a link whose chain ends,
// where it leads, since the link itself stands there for the user to see.
std::string UnreachableText(const fs::path& file, int error, bool missing) {
    const std::optional<fs::path> target = FinalLinkTarget(file);
    if (!target || *target == file) return missing ? file.string() + " does not exist" : ReadFailureText(file, error);
    const std::string link = file.string() + " is a symbolic link to " + target->string();
    return missing ? link + ", which does not exist" : link + ", which cannot be read: " + std::strerror(error);
}

template <typename Bytes>
FileCheck ReadCheckedFile(const fs::path& file, const FileSizeLimit& limit, Bytes& bytes) {
    bytes.clear();
    FileDescriptor fd;
    FileCheck opened = OpenFileWithin(file, limit, fd);
    if (!opened.Ok()) return opened;
    // FileBytes leaves the new bytes as they are: the read below overwrites them at once.
    bytes.resize(static_cast<std::size_t>(opened.size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            bytes.clear();
            return Unreadable(file, error);
        }
        if (n == 0) break;  // shrank since the check: what is there is the file
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    opened.size = done;
    return opened;
}

}  // namespace

FileCheck CheckFileToRead(const fs::path& file, const FileSizeLimit& limit) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        FileCheck check;
        const int error = errno;
        const bool missing = error == ENOENT || error == ENOTDIR;
        check.status = missing ? FileCheckStatus::Missing : FileCheckStatus::Unreadable;
        check.message = UnreachableText(file, error, missing);
        return check;
    }
    return CheckStat(file, st, limit);
}

FileCheck ReadFileWithin(const fs::path& file, const FileSizeLimit& limit, std::string& bytes) {
    return ReadCheckedFile(file, limit, bytes);
}

FileCheck ReadFileWithin(const fs::path& file, const FileSizeLimit& limit, FileBytes& bytes) {
    return ReadCheckedFile(file, limit, bytes);
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::string ReadFailureText(const fs::path& file, int error) {
    return "cannot read " + file.string() + ": " + std::strerror(error);
}

FileCheck OpenFileWithin(const fs::path& file, const FileSizeLimit& limit, FileDescriptor& fd) {
    fd = FileDescriptor();
    const FileCheck check = CheckFileToRead(file, limit);
    if (!check.Ok()) return check;
    FileDescriptor opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (opened.Get() < 0) return Unreadable(file, errno);
    struct stat st {};
    if (::fstat(opened.Get(), &st) != 0) return Unreadable(file, errno);
    FileCheck again = CheckStat(file, st, limit);
    if (again.Ok()) fd = std::move(opened);
    return again;
}

FileCheck OpenFileWithin(const fs::path& file, const FileSizeLimit& limit, std::ifstream& in) {
    const FileCheck check = CheckFileToRead(file, limit);
    if (!check.Ok()) return check;
    errno = 0;
    in.open(file, std::ios::in | std::ios::binary);
    if (!in.is_open()) return Unreadable(file, errno != 0 ? errno : EIO);
    return check;
}

std::string ByteSizeText(std::uintmax_t bytes) {
    static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (bytes != 0 && bytes % 1024 == 0 && unit + 1 < std::size(kUnits)) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

LineRead ReadBoundedLine(std::istream& in, std::string& line, std::size_t maxBytes) {
    line.clear();  // keeps its capacity: a caller reusing one string reads without allocating
    std::streambuf* buffer = in.good() ? in.rdbuf() : nullptr;
    if (buffer == nullptr) return LineRead::End;
    using Traits = std::char_traits<char>;
    bool tooLong = false;
    for (;;) {
        const Traits::int_type c = buffer->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            if (tooLong) return LineRead::TooLong;
            // A last line without a line end is a line; nothing at all after the last one is not.
            return line.empty() ? LineRead::End : LineRead::Line;
        }
        if (Traits::to_char_type(c) == '\n') return tooLong ? LineRead::TooLong : LineRead::Line;
        if (tooLong) continue;
        // Past the bound the rest of the line is skipped, never stored.
        if (line.size() == maxBytes) {
            tooLong = true;
            line.clear();
            continue;
        }
        line.push_back(Traits::to_char_type(c));
    }
}

namespace {

// What errno `error` says, or `otherwise` when the failing call left none.
std::string SystemReason(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }

// What an interrupted save left at `tmp` goes: a link or a FIFO there is never written through,
// and the new file does not inherit its mode. A directory there is not ours to remove.
void RemoveLeftoverTemporary(const fs::path& tmp) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(tmp, ec))) fs::remove(tmp, ec);
}

enum class TemporaryWrite { Written, CannotOpen, WriteFailed };

// Writes `body` to the temporary `tmp` and checks the stream after writing and after closing; on
// failure the temporary is removed and `reason` says why. `mode`, when given, is set before a byte
// is written, so a private file's text is never readable by others (best effort: a file system
// without modes still takes the file).
TemporaryWrite WriteTemporary(const fs::path& tmp, const std::function<bool(std::ostream&)>& body,
                              const std::optional<fs::perms>& mode, std::string& reason) {
    std::error_code ec;
    errno = 0;
    std::ofstream os(tmp, std::ios::binary | std::ios::trunc);
    if (!os.is_open()) {
        reason = SystemReason(errno, "the temporary file could not be created");
        return TemporaryWrite::CannotOpen;
    }
    if (mode) fs::permissions(tmp, *mode, fs::perm_options::replace, ec);
    errno = 0;
    bool ok = body(os) && static_cast<bool>(os.flush());
    // The failed write's errno, before the close below can change it; none when the stream is
    // fine and `body` itself gave up.
    int error = os.fail() ? errno : 0;
    os.close();
    if (ok && os.fail()) {
        ok = false;
        error = errno;
    }
    if (ok) return TemporaryWrite::Written;
    reason = SystemReason(error, "the writer reported a failure");
    fs::remove(tmp, ec);
    return TemporaryWrite::WriteFailed;
}

FileReplaceResult ReplaceFileAt(const fs::path& file, const std::function<bool(std::ostream&)>& body,
                                FileReplaceReport& report) {
    report = FileReplaceReport{file, {}};
    // Renaming over a link would put a plain file where the user's link stood.
    std::error_code ec;
    const std::optional<fs::path> target = FinalLinkTarget(file, &ec);
    if (!target) {
        report.reason = ec.message();
        return FileReplaceResult::CannotOpen;
    }
    report.target = *target;
    // Renaming over a directory fails only after the temporary is written, and renaming over a
    // device or a FIFO would replace it: both are refused before anything is written.
    const fs::file_status st = fs::status(*target, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        report.reason = fs::is_directory(st) ? std::strerror(EISDIR) : "not a regular file";
        return FileReplaceResult::CannotOpen;
    }
    const fs::path tmp = target->string() + ".tmp";
    RemoveLeftoverTemporary(tmp);
    // The replaced file's permission bits go to the new one (none when there is no file yet);
    // set-id and sticky bits are not carried over to new content.
    const bool replacing = fs::is_regular_file(st);
    const fs::perms mode = st.permissions() & fs::perms::all;
    if (replacing && (mode & fs::perms::owner_write) == fs::perms::none) {
        report.reason = "read-only";
        return FileReplaceResult::ReadOnly;
    }
    switch (WriteTemporary(tmp, body, replacing ? std::optional(mode) : std::nullopt, report.reason)) {
        case TemporaryWrite::CannotOpen: return FileReplaceResult::CannotOpen;
        case TemporaryWrite::WriteFailed: return FileReplaceResult::WriteFailed;
        case TemporaryWrite::Written: break;
    }
    fs::rename(tmp, *target, ec);
    if (!ec) return FileReplaceResult::Replaced;
    report.reason = ec.message();
    fs::remove(tmp, ec);
    return FileReplaceResult::WriteFailed;
}

// Moves a finished temporary to `file` unless something stands there: an atomic rename where the
// file system offers one that refuses to replace, else a hard link (which never replaces either).
// Gives 0 or the errno of the refusal (EEXIST when something is there).
int PlaceWithoutReplacing(const fs::path& tmp, const fs::path& file) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(tmp.c_str(), file.c_str()) != 0) return errno;
    return 0;
}

}  // namespace

FileReplaceResult ReplaceFile(const fs::path& file, const std::function<bool(std::ostream&)>& body,
                              FileReplaceReport* report) {
    FileReplaceReport unused;
    return ReplaceFileAt(file, body, report != nullptr ? *report : unused);
}

FileCreateResult CreateNewFile(const fs::path& file, const std::function<bool(std::ostream&)>& body) {
    std::error_code ec;
    // Looked at without following links: a link, even one that leads nowhere, is the user's.
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) return FileCreateResult::AlreadyThere;
    const fs::path tmp = file.string() + ".tmp";
    RemoveLeftoverTemporary(tmp);
    std::string reason;
    switch (WriteTemporary(tmp, body, std::nullopt, reason)) {
        case TemporaryWrite::CannotOpen: return FileCreateResult::CannotOpen;
        case TemporaryWrite::WriteFailed: return FileCreateResult::WriteFailed;
        case TemporaryWrite::Written: break;
    }
    const int refused = PlaceWithoutReplacing(tmp, file);
    // After a rename there is nothing left to remove; after a link or a refusal, the temporary goes.
    fs::remove(tmp, ec);
    if (refused == 0) return FileCreateResult::Created;
    return refused == EEXIST ? FileCreateResult::AlreadyThere : FileCreateResult::WriteFailed;
}

}  // namespace Glimmerstack
