#pragma once
// The system calls with which the file writer (engine/File.cpp) creates its temporary, flushes
// it and puts it in place, and what it asks of the system to tell a leftover temporary from one in
// use, as one table that a test replaces on its own thread: to make a call fail or refuse as a
// file system would, to run another writer at a chosen point, to see the order the calls come in,
// or to play a writer of another process or a later time. A test seam: nothing but tests installs
// a table; without one, every call is the system's own.

#include <ctime>

#include <sys/types.h>

namespace Glimmerstack {

class FileSystemCalls {
public:
    FileSystemCalls() = default;
    FileSystemCalls(const FileSystemCalls&) = delete;
    FileSystemCalls& operator=(const FileSystemCalls&) = delete;
    virtual ~FileSystemCalls() = default;

    // openat(2): a temporary (O_TMPFILE, or a new name with O_EXCL) or an exclusive create.
    virtual int Open(int dirFd, const char* path, int flags, mode_t mode);
    // fsync(2) of a written file or of its folder.
    virtual int Sync(int fd);
    // linkat(2).
    virtual int Link(int fromDirFd, const char* from, int toDirFd, const char* to, int flags);
    // renameat2(2); `flags` 0 makes it a plain renameat(2), which every file system offers.
    virtual int Rename(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned flags);
    // fchown(2); -1 leaves that id as it is.
    virtual int SetOwner(int fd, uid_t owner, gid_t group);
    // flock(2).
    virtual int Lock(int fd, int operation);
    // getpid(2): the process a named temporary's name says made it.
    virtual pid_t ProcessId();
    // The wall clock (CLOCK_REALTIME), against which a temporary's last change is aged.
    virtual timespec Now();

    // The table in force on this thread: the innermost ScopedFileSystemCalls, else the system's.
    static FileSystemCalls& Current();
};

// Puts `calls` in force on the constructing thread until it is destroyed; scopes nest. `calls`
// must outlive it.
class ScopedFileSystemCalls {
public:
    explicit ScopedFileSystemCalls(FileSystemCalls& calls);
    ~ScopedFileSystemCalls();
    ScopedFileSystemCalls(const ScopedFileSystemCalls&) = delete;
    ScopedFileSystemCalls& operator=(const ScopedFileSystemCalls&) = delete;

private:
    FileSystemCalls* previous_;
};

}  // namespace Glimmerstack
