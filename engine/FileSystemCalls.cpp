/*
 * Each virtual call goes straight to the system call of the same purpose, and one thread-local
 * pointer lets a scope swap in a replacement table for its own thread. Current reads that pointer
 * and falls back to a single system table. Each scope saves the pointer it replaced and puts it
 * back when destroyed, so scopes destroyed in reverse order restore each outer table in turn.
 */
#include "engine/FileSystemCalls.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Glimmerstack {
namespace {

// Only a test's scope sets it, on its own thread; every other thread sees the system's calls.
thread_local FileSystemCalls* installed = nullptr;

}  // namespace

int FileSystemCalls::Open(int dirFd, const char* path, int flags, mode_t mode) {
    return ::openat(dirFd, path, flags, mode);
}

int FileSystemCalls::Sync(int fd) { return ::fsync(fd); }

int FileSystemCalls::Link(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) {
    return ::linkat(fromDirFd, from, toDirFd, to, flags);
}

int FileSystemCalls::Rename(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned flags) {
    // Zero flags take plain renameat, so an ordinary rename never needs renameat2. Any other flags
    // go to renameat2 and fail where it or the flag is not offered.
    if (flags == 0) return ::renameat(fromDirFd, from, toDirFd, to);
    return ::renameat2(fromDirFd, from, toDirFd, to, flags);
}

int FileSystemCalls::SetOwner(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int FileSystemCalls::Lock(int fd, int operation) { return ::flock(fd, operation); }

pid_t FileSystemCalls::ProcessId() { return ::getpid(); }

timespec FileSystemCalls::Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

FileSystemCalls& FileSystemCalls::Current() {
    static FileSystemCalls system;
    // A test's scope shadows the system table only on the thread that built it.
    return installed != nullptr ? *installed : system;
}

ScopedFileSystemCalls::ScopedFileSystemCalls(FileSystemCalls& calls) : previous_(installed) { installed = &calls; }

ScopedFileSystemCalls::~ScopedFileSystemCalls() { installed = previous_; }

}  // namespace Glimmerstack
