#pragma once
// Runtime asset paths, whole-file text reading, the checks every file passes before it is read,
// and the writers that replace or create a file so that a crash or a second writer never costs it.
//
// Every relative asset path ("engine/assets/shaders/present.vert", "assets/models/Drone.glb")
// is searched against the working directory, the executable's directory and all their
// parents, each also with a "game" subfolder, so the program finds its assets whether it
// runs from the source tree, a build directory below it, or an install with a "game" folder.
// Nothing is cached: every call searches again, so what needs a file every frame (the glyph
// cache's fonts, the LUT pass's file) keeps what the search found. Safe on any thread (reads the
// process cwd).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/FileLimits.h"

namespace Glimmerstack {

// Absolute, lexically normalised path of the first existing candidate; the input unchanged
// when none exists; "" for a null or empty input. A path starting with "/" is only normalised.
std::string ResolveRuntimePath(const char* path);

// How many times ResolveRuntimePath has run in this process, on any thread. A seam for tests
// and benchmarks that check a steady frame searches no path; nothing else reads it.
std::uint64_t RuntimePathResolutionCount();

// Whole file found through ResolveRuntimePath, bytes untouched except a leading UTF-8 BOM.
// Throws std::runtime_error (after a "[WARN] ReadTextFile: ..." line) when it cannot be opened,
// or when it is larger than `limit` ("ReadTextFile: too large: ...", naming the file and limit).
std::string ReadTextFile(const char* path, const FileSizeLimit& limit = fileLimits::kTextFile);

// A text read through the runtime path search, with the path the search found it at, so that a
// later failure about the text (a shader that does not compile) names the file without searching
// again.
struct TextFile {
    std::string path;  // as ResolveRuntimePath gave it
    std::string text;
};
// ReadTextFile, keeping the path; the same errors.
TextFile ReadRuntimeTextFile(const char* path, const FileSizeLimit& limit = fileLimits::kTextFile);

// [SECTION] Checked reading

enum class FileCheckStatus {
    Ok,
    Missing,     // nothing at the path
    NotRegular,  // a directory, device, pipe or socket: nothing a reader may open
    TooLarge,    // a regular file over its kind's limit
    Unreadable,  // its status or its bytes could not be read (permissions, I/O error)
};

struct FileCheck {
    FileCheckStatus status = FileCheckStatus::Ok;
    std::uintmax_t size = 0;  // bytes of a regular file
    // Why the file may not be read, naming it (and the limit when too large); empty when Ok.
    // "/p/imgui.ini is 2147483648 bytes, over the 4 MiB limit for a UI layout file"
    std::string message;

    bool Ok() const { return status == FileCheckStatus::Ok; }
};

// Looks at the file's kind and size without opening it (a FIFO would block an open).
// Follows symbolic links: a link to a regular file is that file. A link that leads nowhere is
// named with where it leads: "/p/config.ini is a symbolic link to /p/gone.ini, which does not
// exist" (Missing, as the file it names is).
FileCheck CheckFileToRead(const std::filesystem::path& file, const FileSizeLimit& limit);

// Opens a file that passes CheckFileToRead for a reader that goes line by line, and gives that
// check; a failure to open it is Unreadable, "cannot read <file>: <reason>". `in` is open only
// when the check is Ok.
[[nodiscard]] FileCheck OpenFileWithin(const std::filesystem::path& file, const FileSizeLimit& limit,
                                       std::ifstream& in);

// A file descriptor that closes itself; move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_ = -1;
};

// Opens a file that passes CheckFileToRead without blocking, so a FIFO swapped in after the check
// cannot hang the open, and checks the open file's kind and size again; gives that second check.
// `fd` is open only when it is Ok; a failure to open is Unreadable, "cannot read <file>: <reason>".
[[nodiscard]] FileCheck OpenFileWithin(const std::filesystem::path& file, const FileSizeLimit& limit,
                                       FileDescriptor& fd);

// "cannot read <file>: <what errno `error` says>", the text of an Unreadable check.
std::string ReadFailureText(const std::filesystem::path& file, int error);

// An allocator whose new elements are default-initialised, so bytes a container grows by are
// left as they are rather than zeroed: for a buffer a read overwrites at once.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A whole binary file in memory (models, their buffers, images, fonts). Sized to the file before
// the read without writing zeros over it first, a pass as long as the read itself.
using FileBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// Reads a whole file that passes CheckFileToRead, and gives that check: Ok with the bytes read, or
// why nothing was (`bytes` is then empty), so a caller looks at its file once. The size is checked
// again on the open file and no more than it is read, so a file swapped or grown after the check
// stays bounded; a failure to open or read it is Unreadable, "cannot read <file>: <reason>".
// The text form zeroes its string before reading over it (std::string offers no other way before
// C++23): it serves text files, small beside models and images.
[[nodiscard]] FileCheck ReadFileWithin(const std::filesystem::path& file, const FileSizeLimit& limit,
                                       std::string& bytes);
[[nodiscard]] FileCheck ReadFileWithin(const std::filesystem::path& file, const FileSizeLimit& limit,
                                       FileBytes& bytes);

// "4 MiB", "1 GiB", "512 KiB", "300 bytes": the largest unit the number is a whole multiple of.
std::string ByteSizeText(std::uintmax_t bytes);

enum class LineRead {
    Line,     // `line` holds the next line, without its '\n'
    TooLong,  // the line had more than `maxBytes` bytes: it was skipped up to its end
    End,      // no more lines
};

// std::getline with a bound: a line longer than `maxBytes` never grows a string past it. A last
// line without a line end is still a line; a read error ends the lines like the end of the file.
LineRead ReadBoundedLine(std::istream& in, std::string& line, std::size_t maxBytes);

// [SECTION] Writing files
//
// Every writer below writes a temporary of its own beside the file and only then puts it in
// place, so a reader never meets a truncated file and a failed write leaves the old one whole.
// The temporary is this writer's alone: an unnamed file (O_TMPFILE) where the file system offers
// one and the system lets it be linked into its folder, which nothing outlives if the process
// dies, else "<file>.<pid>.<n>.tmp" created with O_EXCL ("<file>" cut short, between two
// characters, where the whole name would not fit the file system). The writer holds a lock on it
// while it writes. No writer removes another's temporary: a named one left by a writer killed
// mid-save is removed by the next save that makes a named one beside the same file, but only once
// its writer is surely gone: nobody holds its lock and it has not changed for ten minutes (where
// the file system offers no locks, its process must also not run here), so that a writer in
// another pid namespace or on another machine sharing the folder keeps its temporary. The names
// never run out, however many such leftovers stand.
//
// Unless told to skip it, a save waits for the disk as trusted writers do: the written file is
// flushed (fsync) before it is put in place and its folder after, so a file reported as saved
// survives a crash or a power cut. A folder whose file system cannot be flushed (EINVAL,
// EOPNOTSUPP) counts as flushed; any other failed folder flush (EIO) fails the save, with a reason
// saying that the new file is in place but may not survive a crash, since a save that may be lost
// must not be reported as done.

// Whether a save waits for the disk.
enum class FileFlush {
    ToDisk,  // the file before it is put in place, its folder after: what is reported saved stays
    Skip,    // neither: for a save made from the frame loop, which must never stall a frame; a crash
             // right after it may leave the previous file or, for a new one, none
};

// How ReplaceFile ended.
enum class FileReplaceResult {
    Replaced,
    CannotOpen,   // the temporary could not be created, the target is no regular file (a directory,
                  // a device, a FIFO) or its folder does not exist, or its chain of symbolic links
                  // never ends
    WriteFailed,  // `body` failed, or giving the owner, writing, flushing, closing or renaming did;
                  // after a failed folder flush alone the new file is in place (see above)
    ReadOnly,     // the target has no write permission for its owner: the user keeps it as it is
};

// Where a ReplaceFile went and, when it failed, why: for the user to find the file and fix it.
struct FileReplaceReport {
    // The file at the end of `file`'s chain of symbolic links: `file` itself when it is no link,
    // and when the chain never ends.
    std::filesystem::path target;
    // Empty when replaced. Otherwise what the system said of the call that failed ("Is a
    // directory", "Not a directory", "No space left on device", "Too many levels of symbolic
    // links"), "read-only" for a file its owner may not write, "not a regular file" for a device
    // or a FIFO, and, naming the step:
    //   "cannot create a temporary file in /p/dir: Read-only file system"
    //   "cannot give the new file the owner and group of the file it replaces: Disk quota exceeded"
    //   "cannot flush the written file to disk: Input/output error"
    //   "the new file is in place, but its folder cannot be flushed to disk, so it may not survive
    //    a crash: Input/output error"
    std::string reason;
};

// Replaces `file` without ever truncating it: `body` writes this writer's own temporary beside it,
// the stream is checked after writing, the temporary is flushed (unless `flush` says Skip), closed,
// and renamed over the file, and the folder is flushed. On any failure but that last flush the
// temporary is removed and the file is left exactly as it was. Creates no folders.
//
// A symbolic link the user made stays: when `file` is a link, or the first of a chain of them,
// everything above happens to the file at the chain's end, and the temporary stands beside that
// file, on its file system, so the rename stays atomic. A link to nothing has its target
// created, as any write through a link would; a chain longer than the kernel follows is refused.
//
// What the user set on the file stays: the replacement takes the old file's owner and group, as
// far as the process may give them (root gives both; a user gives a group they belong to and
// keeps their own otherwise), and then its permission bits, all before a byte is written (a new
// file gets the process's default, as any created file does). A change of owner the process may
// make that fails (an I/O error, the owner's quota) fails the save. A file whose owner may not
// write it is refused before anything is written; the mode bits are read rather than trusting a
// failed open, since root may write any file.
//
// `report`, when given, receives the file that was written, or was to be, and why it was not.
FileReplaceResult ReplaceFile(const std::filesystem::path& file, const std::function<bool(std::ostream&)>& body,
                              FileReplaceReport* report = nullptr, FileFlush flush = FileFlush::ToDisk);

// How CreateNewFile ended.
enum class FileCreateResult {
    Created,
    AlreadyThere,  // something stands at the path (a file, a folder, a link even to nothing): left alone
    CannotOpen,    // the temporary could not be created, or the file's folder does not exist
    WriteFailed,   // `body` failed, or writing, flushing or putting the file in place did; after a
                   // failed folder flush alone the new file is in place
};

// Creates `file` only where nothing stands, so that a file that appeared meanwhile (a user's save
// in progress, another window's copy) is never written over. `body` writes this writer's own
// temporary, which is flushed and then put in place by the first step the file system offers that
// never replaces: linking the unnamed temporary at the path, a rename that refuses to replace, a
// hard link; none of these ever shows a partly written file. Where none is offered (a virtual
// machine's shared folder), the file is created exclusively at the path and filled from the
// temporary: a reader may then meet it half written, as it meets any save in progress, and a copy
// that fails is removed while it is still the file made here. The folder is flushed after. No
// temporary is left in any case. Creates no folders.
//
// `reason`, when given, receives why the file was not created ("File exists" when something
// stands there), in the words of ReplaceFile's reasons; empty when created.
FileCreateResult CreateNewFile(const std::filesystem::path& file, const std::function<bool(std::ostream&)>& body,
                               std::string* reason = nullptr);

}  // namespace Glimmerstack
