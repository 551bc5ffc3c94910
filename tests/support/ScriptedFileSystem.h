#pragma once
// A stand-in for the file writer's system calls (engine/FileSystemCalls.h), in force on the
// constructing thread for its lifetime. It records each call by what it does, refuses what a
// file system without some feature refuses, and lets a test fail any call or run another writer
// just before it, play a writer of another process, or see the files as they will be later.

#include "engine/FileSystemCalls.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedFileSystem : public Glimmerstack::FileSystemCalls {
public:
    ScriptedFileSystem() = default;

    // What the file system offers; a missing feature is refused as such file systems do.
    bool unnamedFiles = true;     // O_TMPFILE; else EOPNOTSUPP
    bool noReplaceRename = true;  // renameat2 with RENAME_NOREPLACE; else EINVAL
    bool hardLinks = true;        // linkat; else EPERM
    bool locks = true;            // flock; else ENOLCK

    // The process id the writer's temporaries are named with; 0 for this process's own.
    pid_t processId = 0;
    // How far the writer's clock runs ahead of the system's, to age the files it looks at.
    std::time_t clockAheadSeconds = 0;

    // Asked before each call, even one a missing feature refuses, with its name as recorded: an
    // errno fails the call with it, 0 lets it run (or be refused). Where a test makes a call fail,
    // or runs another writer at that point.
    std::function<int(const std::string& call)> onCall;

    // Every call so far that makes, changes or places a file, in order: "create unnamed"
    // (O_TMPFILE), "create temporary" (a ".tmp" name), "create file" (any other name), "set owner",
    // "sync file", "sync folder", "link", "rename", "rename no-replace".
    std::vector<std::string> calls;

    int Open(int dirFd, const char* path, int flags, mode_t mode) override;
    int Sync(int fd) override;
    int Link(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) override;
    int Rename(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned flags) override;
    int SetOwner(int fd, uid_t owner, gid_t group) override;
    int Lock(int fd, int operation) override;
    pid_t ProcessId() override;
    timespec Now() override;

private:
    // 0 to make the call, else -1 with errno set: what onCall says, else `refused` when the
    // feature is missing.
    int Before(const std::string& call, int refused = 0);

    Glimmerstack::ScopedFileSystemCalls scope_{*this};
};

}  // namespace testsupport
