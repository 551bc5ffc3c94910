#include "engine/File.h"

#include "engine/FileSystemCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

// [SECTION] Writing files

namespace {

// What errno `error` says, or `otherwise` when the failing call left none.
std::string SystemReason(int error, const char* otherwise) { return error != 0 ? std::strerror(error) : otherwise; }

std::string FlushFailure(int error) { return std::string("cannot flush the written file to disk: ") + std::strerror(error); }

// What a writer holds of a file at once, whatever the file's size.
constexpr std::size_t kWriteBlockBytes = 64 * 1024;

// 0, or the errno of the write that failed.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A stream buffer over a file descriptor, since a std::ofstream gives none to flush to disk. It
// holds one block, not the file: a large LUT streams through. The first failed write ends the
// writing, and its errno stays for the message.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd) : fd_(fd), block_(std::make_unique_for_overwrite<char[]>(kWriteBlockBytes)) {
        Reset();
    }
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    // A run longer than the block goes straight to the file, after what the block holds.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n > epptr() - pptr()) {
            if (!Drain()) return 0;
            if (n > epptr() - pptr()) {
                error_ = WriteAll(fd_, s, static_cast<std::size_t>(n));
                return error_ == 0 ? n : 0;
            }
        }
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }

    int sync() override { return Drain() ? 0 : -1; }

private:
    void Reset() { setp(block_.get(), block_.get() + kWriteBlockBytes); }
    bool Drain() {
        if (error_ == 0 && pptr() != pbase()) error_ = WriteAll(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
        Reset();
        return error_ == 0;
    }

    int fd_;
    std::unique_ptr<char[]> block_;
    int error_ = 0;
};

// The folder a file is written in, held open so that the temporary is made, linked and renamed
// in that one folder whatever happens to its path meanwhile, and so that it can be flushed.
struct Folder {
    FileDescriptor fd;
    std::string shown;       // as messages name it
    bool flushable = false;  // false when opened only as a path: a folder its owner may not read
};

// 0, or the errno of opening `file`'s folder: then the file itself cannot be (no such folder, a
// file where the folder should be), and the caller names the file.
int OpenFolder(const fs::path& file, Folder& folder) {
    const fs::path path = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code ec;
    const fs::path shown = file.has_parent_path() ? path : fs::current_path(ec);
    folder.shown = ec ? path.string() : shown.string();
    folder.fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    folder.flushable = folder.fd.Get() >= 0;
    if (!folder.flushable && errno == EACCES)
        folder.fd = FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder.fd.Get() >= 0 ? 0 : errno;
}

std::string TemporaryFailure(const Folder& folder, int error) {
    return "cannot create a temporary file in " + folder.shown + ": " + std::strerror(error);
}

// Flushes the folder, so that the name which now leads to the new file survives a crash. A file
// system that cannot flush a folder (EINVAL, EOPNOTSUPP, which is also ENOTSUP) has nothing more
// to do; any other failure fails the save although its file is in place, since a save that a
// crash may still undo must not be reported as done.
bool FlushFolder(FileSystemCalls& calls, const Folder& folder, FileFlush flush, std::string& reason) {
    if (flush == FileFlush::Skip || !folder.flushable) return true;
    if (calls.Sync(folder.fd.Get()) == 0) return true;
    const int error = errno;
    if (error == EINVAL || error == EOPNOTSUPP) return true;
    reason = std::string("the new file is in place, but its folder cannot be flushed to disk, so it may not survive "
                         "a crash: ") + std::strerror(error);
    return false;
}

// 0, or the errno of copying all of `from` into `to`.
int CopyWhole(int from, int to) {
    const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kWriteBlockBytes);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, block.get(), kWriteBlockBytes, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (const int error = WriteAll(to, block.get(), static_cast<std::size_t>(n)); error != 0) return error;
        at += n;
    }
}

// Errors of a way of placing or naming a file that mean the file system does not offer it: a
// VirtualBox shared folder answers a rename that refuses to replace with EINVAL, and a hard link
// with EPERM.
bool NotOffered(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

// Errors of linking an unnamed file into its folder through /proc that mean this system will not
// (a file system, a sandbox or a security module that refuses it, no /proc to link through): a
// named temporary serves instead, as where unnamed files are not offered at all.
bool NamingRefused(int error) { return NotOffered(error) || error == ENOENT || error == EXDEV || error == EACCES; }

// [SECTION] Writing files: the temporaries' names

constexpr std::string_view kTemporarySuffix = ".tmp";
// What a temporary's name adds to its stem at most: ".<pid>.<n>.tmp", ten digits each.
constexpr std::size_t kTemporaryNameRoom = 1 + 10 + 1 + 10 + kTemporarySuffix.size();
// Names a save tries past those it saw taken: more than the threads of one process ever save one
// file at once.
constexpr int kTemporaryNameTries = 64;
// How long a leftover must have stood unchanged before it may be removed: a writer this process
// cannot see (another pid namespace, another machine on a shared folder) may still be writing one
// that changed more recently.
constexpr time_t kLeftoverQuietSeconds = 10 * 60;

// What the temporaries of `fileName` in `folder` are named after: the name itself where the
// folder's name limit leaves room for the rest, else as much of it as fits, cut between two UTF-8
// characters for file systems that check names. The limit is taken as at most 255 bytes, since a
// file system that counts characters (FAT's 255 UTF-16 units) reports it in bytes of the longest
// characters, and no text of 255 bytes has more than 255 units.
std::string TemporaryStem(const Folder& folder, const std::string& fileName) {
    const long reported = ::fpathconf(folder.fd.Get(), _PC_NAME_MAX);
    const std::size_t limit = reported > 0 && reported < NAME_MAX ? static_cast<std::size_t>(reported) : NAME_MAX;
    if (fileName.size() + kTemporaryNameRoom <= limit) return fileName;
    std::size_t keep = limit > kTemporaryNameRoom ? limit - kTemporaryNameRoom : 0;
    while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80) --keep;
    return fileName.substr(0, keep);
}

// "<stem>.<pid>.<n>.tmp": the process id says whose it is, `n` tells its saves apart.
std::string TemporaryName(const std::string& stem, pid_t pid, int n) {
    return stem + "." + std::to_string(pid) + "." + std::to_string(n) + std::string(kTemporarySuffix);
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that made `entry`, when it is a named temporary of `stem`.
std::optional<pid_t> TemporaryOwner(std::string_view entry, std::string_view stem) {
    if (!entry.starts_with(stem) || !entry.ends_with(kTemporarySuffix) ||
        entry.size() < stem.size() + kTemporarySuffix.size())
        return std::nullopt;
    std::string_view middle = entry.substr(stem.size(), entry.size() - stem.size() - kTemporarySuffix.size());
    if (!middle.starts_with('.')) return std::nullopt;
    middle.remove_prefix(1);
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !AllDigits(middle.substr(0, dot)) || !AllDigits(middle.substr(dot + 1)))
        return std::nullopt;
    pid_t pid = 0;
    if (std::from_chars(middle.data(), middle.data() + dot, pid).ec != std::errc() || pid <= 0) return std::nullopt;
    return pid;
}

// [SECTION] Writing files: leftovers of writers that were killed

// Signal 0 only asks whether the process is there; one of another user answers EPERM.
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Whether the file `st` describes changed at or after `since` (its contents, or its name or mode).
bool ChangedSince(const struct stat& st, const timespec& since) {
    for (const timespec& at : {st.st_mtim, st.st_ctim}) {
        if (at.tv_sec > since.tv_sec || (at.tv_sec == since.tv_sec && at.tv_nsec >= since.tv_nsec)) return true;
    }
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the named temporary `name` (made by process `owner`) from `folder` when its writer is
// surely gone, and says whether it did. A writer holds a lock on its temporary for as long as it
// writes, and the kernel lets it go with the process, in whatever pid namespace the writer ran,
// and a network file system carries it to other machines: a leftover whose lock is free and that
// has not changed for the quiet time has no writer. Only where the file system offers no locks
// does the process id say more: one that runs here may be its writer. Anything that is not a
// regular file, or that cannot be opened to look at its lock, stays.
bool RemoveIfWriterGone(FileSystemCalls& calls, const Folder& folder, const char* name, pid_t owner,
                        const timespec& quietSince) {
    struct stat seen {};
    if (::fstatat(folder.fd.Get(), name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        ChangedSince(seen, quietSince))
        return false;
    const FileDescriptor fd(::openat(folder.fd.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || !SameFile(seen, opened)) return false;
    // A shared lock is refused while any writer holds its exclusive one, and needs no write access.
    if (calls.Lock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && (errno == EWOULDBLOCK || ProcessRuns(owner))) return false;
    // Still the file whose lock is held here: another that took its name since is not a leftover.
    struct stat there {};
    if (::fstatat(folder.fd.Get(), name, &there, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(there, opened)) return false;
    return ::unlinkat(folder.fd.Get(), name, 0) == 0;
}

// Removes what writers of the file killed mid-save left in `folder` among the temporaries of
// `stem`, so that such leftovers never pile up, and gives the number of those that stay: names a
// new temporary may find taken.
int RemoveLeftoverTemporaries(FileSystemCalls& calls, const Folder& folder, const std::string& stem) {
    const int listed = ::openat(folder.fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return 0;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listed), ::closedir);
    if (!dir) {
        ::close(listed);
        return 0;
    }
    std::vector<std::pair<std::string, pid_t>> temporaries;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (const std::optional<pid_t> owner = TemporaryOwner(entry->d_name, stem))
            temporaries.emplace_back(entry->d_name, *owner);
    }
    timespec quietSince = calls.Now();
    quietSince.tv_sec -= kLeftoverQuietSeconds;
    int staying = 0;
    for (const auto& [name, owner] : temporaries) {
        if (!RemoveIfWriterGone(calls, folder, name.c_str(), owner, quietSince)) ++staying;
    }
    return staying;
}

// [SECTION] Writing files: the temporary

// Errors of an O_TMPFILE open that mean the kernel or the file system offers none.
bool UnnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The path through which an unnamed file is linked into its folder.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Owner, group and permission bits of the file a save replaces, which the new file takes.
struct KeptAttributes {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// Errors of a change of owner that mean this process may not make it (a user giving a file away,
// an id this user namespace does not map), rather than that it failed.
bool MayNotChangeOwner(int error) { return error == EPERM || error == EINVAL; }

// Gives the file open as `fd` the owner and group `kept` names, as far as this process may: root
// gives both; a user keeps their own and gives a group they belong to. 0, or the errno of a change
// the process may make that failed.
int KeepOwner(FileSystemCalls& calls, int fd, const KeptAttributes& kept) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (st.st_uid == kept.owner && st.st_gid == kept.group) return 0;
    if (calls.SetOwner(fd, kept.owner, kept.group) == 0) return 0;
    if (!MayNotChangeOwner(errno)) return errno;
    if (st.st_gid == kept.group || calls.SetOwner(fd, static_cast<uid_t>(-1), kept.group) == 0) return 0;
    return MayNotChangeOwner(errno) ? 0 : errno;
}

// Gives the new file open as `fd` what the replaced one was: its owner and group first (root's
// change of owner would clear set-id bits set before it), then its permission bits, before a byte
// is written, so a private file's text is never readable by others. A file system without modes
// still takes the file. 0, or the errno of a change of owner that failed.
int KeepAttributes(FileSystemCalls& calls, int fd, const KeptAttributes& kept) {
    if (const int error = KeepOwner(calls, fd, kept); error != 0) return error;
    ::fchmod(fd, kept.mode);
    return 0;
}

std::string OwnerFailure(int error) {
    return std::string("cannot give the new file the owner and group of the file it replaces: ") +
           std::strerror(error);
}

// This writer's own temporary for `fileName` in `folder`. It holds a lock on the file for as long
// as it is open, which tells other writers' clean-ups that it is in use, and it is removed when it
// goes out of scope unless it was put in place, so that every way out of a failed save takes it
// away.
class TemporaryFile {
public:
    TemporaryFile(FileSystemCalls& calls, const Folder& folder, const std::string& fileName, FileFlush flush)
        : calls_(calls), folder_(folder), stem_(TemporaryStem(folder, fileName)), flush_(flush) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlinkat(folder_.fd.Get(), name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Unnamed where the file system offers it, else under a name no other writer uses; 0 or errno.
    int Create(mode_t mode) {
        // An unnamed file is put in place through /proc: without it (a bare chroot), a named one.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_ = calls_.Open(folder_.fd.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
            if (fd_ >= 0) {
                HoldLock(fd_);
                return 0;
            }
            if (!UnnamedUnsupported(errno)) return errno;
        }
        return CreateNamed(fd_, mode);
    }

    // Gives an unnamed temporary a name of its own, for a step that needs one: a link to it, or,
    // where linking it is refused, a named copy of it; on failure `reason` says why.
    bool Name(std::string& reason) {
        if (Named()) return true;
        const std::string path = DescriptorPath(fd_);
        const int error = TakeName([&](const char* name) {
            return calls_.Link(AT_FDCWD, path.c_str(), folder_.fd.Get(), name, AT_SYMLINK_FOLLOW) == 0;
        });
        if (error != 0 && NamingRefused(error)) return NameAsCopy(reason);
        if (error != 0) reason = TemporaryFailure(folder_, error);
        return error == 0;
    }

    // Replaces the unnamed temporary with a named copy of it, with its owner, group and mode, and
    // flushed when the save flushes; on failure `reason` says why.
    bool NameAsCopy(std::string& reason) {
        struct stat st {};
        int copy = -1;
        if (const int error = ::fstat(fd_, &st) != 0 ? errno : CreateNamed(copy, 0600); error != 0) {
            reason = TemporaryFailure(folder_, error);
            return false;
        }
        // From here the copy is the temporary, which every way out of a failed save removes.
        const FileDescriptor unnamed(std::exchange(fd_, copy));
        const KeptAttributes attributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
        if (const int error = KeepAttributes(calls_, fd_, attributes); error != 0) {
            reason = OwnerFailure(error);
            return false;
        }
        if (const int error = CopyWhole(unnamed.Get(), fd_); error != 0) {
            reason = std::strerror(error);
            return false;
        }
        return Flush(reason);
    }

    // Flushes the written temporary to disk unless the save skips it; on failure `reason` says why.
    bool Flush(std::string& reason) {
        if (flush_ == FileFlush::Skip || calls_.Sync(fd_) == 0) return true;
        reason = FlushFailure(errno);
        return false;
    }

    // 0 or the errno of the close: for a file that was not flushed, a network file system's last
    // word on its writes. The lock goes on being held, through another descriptor of the same open
    // file, until the temporary is put in place or removed.
    int Close() {
        lockHolder_ = FileDescriptor(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    }

    // Its name is the file's now: nothing left to remove.
    void Placed() { name_.clear(); }

    int Fd() const { return fd_; }
    bool Named() const { return !name_.empty(); }
    const char* NameText() const { return name_.c_str(); }

private:
    // Creates a new named temporary as `fd`; 0 or errno.
    int CreateNamed(int& fd, mode_t mode) {
        const int error = TakeName([&](const char* name) {
            fd = calls_.Open(folder_.fd.Get(), name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
            return fd >= 0;
        });
        if (error == 0) HoldLock(fd);
        return error;
    }

    // Where the file system offers no locks the others' clean-ups go by age and process instead.
    void HoldLock(int fd) { calls_.Lock(fd, LOCK_EX | LOCK_NB); }

    // Tries this process's names in turn until `take` makes one; 0 or errno. As many names are
    // tried as the leftovers that stay could take, and then some: the names never run out while
    // the folder takes a file.
    template <typename Take>
    int TakeName(Take take) {
        const int taken = RemoveLeftoverTemporaries(calls_, folder_, stem_);
        const pid_t pid = calls_.ProcessId();
        for (int n = 0; n < taken + kTemporaryNameTries; ++n) {
            std::string name = TemporaryName(stem_, pid, n);
            if (take(name.c_str())) {
                name_ = std::move(name);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    FileSystemCalls& calls_;
    const Folder& folder_;
    const std::string stem_;
    const FileFlush flush_;
    int fd_ = -1;
    FileDescriptor lockHolder_;
    std::string name_;
};

enum class TemporaryWrite { Written, CannotOpen, WriteFailed };

// Creates `tmp` and writes `body` to it, checking the stream after writing, then flushes it to
// disk unless its save skips that; on failure `reason` says why. A replacement takes what the
// replaced file was (`kept`) before a byte is written, and starts private until then.
TemporaryWrite WriteTemporary(FileSystemCalls& calls, TemporaryFile& tmp, const Folder& folder,
                              const std::function<bool(std::ostream&)>& body,
                              const std::optional<KeptAttributes>& kept, std::string& reason) {
    if (const int error = tmp.Create(kept ? 0600 : 0666); error != 0) {
        reason = TemporaryFailure(folder, error);
        return TemporaryWrite::CannotOpen;
    }
    if (kept) {
        if (const int error = KeepAttributes(calls, tmp.Fd(), *kept); error != 0) {
            reason = OwnerFailure(error);
            return TemporaryWrite::WriteFailed;
        }
    }
    DescriptorOutput out(tmp.Fd());
    std::ostream os(&out);
    if (!body(os) || !os.flush()) {
        reason = SystemReason(out.Error(), "the writer reported a failure");
        return TemporaryWrite::WriteFailed;
    }
    return tmp.Flush(reason) ? TemporaryWrite::Written : TemporaryWrite::WriteFailed;
}

// [SECTION] Writing files: replacing and creating

FileReplaceResult ReplaceFileAt(const fs::path& file, const std::function<bool(std::ostream&)>& body, FileFlush flush,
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
    // device or a FIFO would replace it: both are refused before anything is written. What cannot
    // be looked at is written as a new file.
    struct stat st {};
    std::optional<KeptAttributes> kept;
    if (::stat(target->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            report.reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            return FileReplaceResult::CannotOpen;
        }
        // Set-id and sticky bits are not carried over to new content.
        kept = KeptAttributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 0777)};
        if ((kept->mode & S_IWUSR) == 0) {
            report.reason = "read-only";
            return FileReplaceResult::ReadOnly;
        }
    }
    Folder folder;
    if (const int error = OpenFolder(*target, folder); error != 0) {
        report.reason = std::strerror(error);
        return FileReplaceResult::CannotOpen;
    }
    const std::string name = target->filename().string();
    FileSystemCalls& calls = FileSystemCalls::Current();
    TemporaryFile tmp(calls, folder, name, flush);
    switch (WriteTemporary(calls, tmp, folder, body, kept, report.reason)) {
        case TemporaryWrite::CannotOpen: return FileReplaceResult::CannotOpen;
        case TemporaryWrite::WriteFailed: return FileReplaceResult::WriteFailed;
        case TemporaryWrite::Written: break;
    }
    // A rename needs a name: an unnamed temporary gets its own just before, which only a process
    // killed in between leaves behind, for a later save to clear.
    if (!tmp.Name(report.reason)) return FileReplaceResult::WriteFailed;
    if (const int error = tmp.Close(); error != 0) {
        report.reason = std::strerror(error);
        return FileReplaceResult::WriteFailed;
    }
    if (calls.Rename(folder.fd.Get(), tmp.NameText(), folder.fd.Get(), name.c_str(), 0) != 0) {
        report.reason = std::strerror(errno);
        return FileReplaceResult::WriteFailed;
    }
    tmp.Placed();
    return FlushFolder(calls, folder, flush, report.reason) ? FileReplaceResult::Replaced
                                                            : FileReplaceResult::WriteFailed;
}

// Removes `name` from `folder` only while it is still the file open as `fd`: a file another
// writer put there after ours went is theirs.
void RemoveIfStillOurs(const Folder& folder, const std::string& name, int fd) {
    struct stat ours {};
    struct stat there {};
    if (::fstat(fd, &ours) == 0 && ::fstatat(folder.fd.Get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(ours, there))
        ::unlinkat(folder.fd.Get(), name.c_str(), 0);
}

// The way of last resort, for a file system that offers no step that refuses to replace (a
// virtual machine's shared folder): an exclusive create at the path itself, which never replaces
// either, filled from the finished temporary and flushed.
FileCreateResult CreateByCopy(FileSystemCalls& calls, const Folder& folder, int from, const std::string& name,
                              std::string& reason) {
    const FileDescriptor to(calls.Open(folder.fd.Get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
    if (to.Get() < 0) {
        if (errno == EEXIST) return FileCreateResult::AlreadyThere;
        reason = std::strerror(errno);
        return FileCreateResult::WriteFailed;
    }
    if (const int error = CopyWhole(from, to.Get()); error != 0) {
        reason = std::strerror(error);
    } else if (calls.Sync(to.Get()) != 0) {
        reason = FlushFailure(errno);
    } else {
        return FileCreateResult::Created;
    }
    RemoveIfStillOurs(folder, name, to.Get());
    return FileCreateResult::WriteFailed;
}

// Puts the finished temporary at `name` unless something stands there, by the first way the file
// system offers: linking the unnamed temporary there, a rename that refuses to replace, a hard
// link (the temporary's own name then goes with it), else an exclusive create filled from it. An
// unnamed temporary the system refuses to link goes the named ways, as a named copy.
FileCreateResult PlaceWithoutReplacing(FileSystemCalls& calls, const Folder& folder, TemporaryFile& tmp,
                                       const std::string& name, std::string& reason) {
    const auto failed = [&](int error) {
        if (error == EEXIST) return FileCreateResult::AlreadyThere;
        reason = std::strerror(error);
        return FileCreateResult::WriteFailed;
    };
    const int dir = folder.fd.Get();
    if (!tmp.Named()) {
        if (calls.Link(AT_FDCWD, DescriptorPath(tmp.Fd()).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return FileCreateResult::Created;
        if (const int error = errno; !NamingRefused(error)) return failed(error);
        if (!tmp.NameAsCopy(reason)) return FileCreateResult::WriteFailed;
    }
    if (calls.Rename(dir, tmp.NameText(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
        tmp.Placed();
        return FileCreateResult::Created;
    }
    int error = errno;
    if (NotOffered(error)) {
        if (calls.Link(dir, tmp.NameText(), dir, name.c_str(), 0) == 0) return FileCreateResult::Created;
        error = errno;
    }
    if (!NotOffered(error)) return failed(error);
    return CreateByCopy(calls, folder, tmp.Fd(), name, reason);
}

FileCreateResult CreateNewFileAt(const fs::path& file, const std::function<bool(std::ostream&)>& body,
                                 std::string& reason) {
    reason.clear();
    std::error_code ec;
    // Looked at without following links: a link, even one that leads nowhere, is the user's.
    FileCreateResult result = FileCreateResult::AlreadyThere;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) {
        Folder folder;
        if (const int error = OpenFolder(file, folder); error != 0) {
            reason = std::strerror(error);
            return FileCreateResult::CannotOpen;
        }
        const std::string name = file.filename().string();
        FileSystemCalls& calls = FileSystemCalls::Current();
        TemporaryFile tmp(calls, folder, name, FileFlush::ToDisk);
        switch (WriteTemporary(calls, tmp, folder, body, std::nullopt, reason)) {
            case TemporaryWrite::CannotOpen: return FileCreateResult::CannotOpen;
            case TemporaryWrite::WriteFailed: return FileCreateResult::WriteFailed;
            case TemporaryWrite::Written: break;
        }
        result = PlaceWithoutReplacing(calls, folder, tmp, name, reason);
        if (result == FileCreateResult::Created && !FlushFolder(calls, folder, FileFlush::ToDisk, reason))
            return FileCreateResult::WriteFailed;
    }
    if (result == FileCreateResult::AlreadyThere) reason = std::strerror(EEXIST);
    return result;
}

}  // namespace

FileReplaceResult ReplaceFile(const fs::path& file, const std::function<bool(std::ostream&)>& body,
                              FileReplaceReport* report, FileFlush flush) {
    FileReplaceReport unused;
    return ReplaceFileAt(file, body, flush, report != nullptr ? *report : unused);
}

FileCreateResult CreateNewFile(const fs::path& file, const std::function<bool(std::ostream&)>& body,
                               std::string* reason) {
    std::string unused;
    return CreateNewFileAt(file, body, reason != nullptr ? *reason : unused);
}

}  // namespace Glimmerstack
