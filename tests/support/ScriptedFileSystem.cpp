/*
 * Overrides the file writer's system calls. Open, Sync, Link, Rename and SetOwner pass through
 * Before, which records the call's name, asks onCall, and either fails with errno or lets the base
 * class make the real call. Lock, ProcessId and Now skip Before and are not recorded.
 */
#include "ScriptedFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace testsupport {

int ScriptedFileSystem::Before(const std::string& call, int refused) {
    calls.push_back(call);
    const int asked = onCall ? onCall(call) : 0;
    // onCall's errno wins over a refusal for a missing feature. With unnamedFiles false, an onCall
    // that returns 0 gives EOPNOTSUPP, while one that returns EIO gives EIO.
    const int error = asked != 0 ? asked : refused;
    if (error == 0) return 0;
    errno = error;
    return -1;
}

int ScriptedFileSystem::Open(int dirFd, const char* path, int flags, mode_t mode) {
    std::string call = "create file";
    // The whole O_TMPFILE mask is compared because on Linux it includes O_DIRECTORY, so a plain
    // directory open is not mistaken for an unnamed file.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        call = "create unnamed";
    } else if (std::string_view(path).ends_with(".tmp")) {
        call = "create temporary";
    }
    const int refused = call == "create unnamed" && !unnamedFiles ? EOPNOTSUPP : 0;
    return Before(call, refused) != 0 ? -1 : FileSystemCalls::Open(dirFd, path, flags, mode);
}

int ScriptedFileSystem::Sync(int fd) {
    struct stat st {};
    // If fstat fails, the descriptor is counted as a file.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    return Before(folder ? "sync folder" : "sync file") != 0 ? -1 : FileSystemCalls::Sync(fd);
}

int ScriptedFileSystem::Link(int fromDirFd, const char* from, int toDirFd, const char* to, int flags) {
    return Before("link", hardLinks ? 0 : EPERM) != 0 ? -1 : FileSystemCalls::Link(fromDirFd, from, toDirFd, to, flags);
}

int ScriptedFileSystem::Rename(int fromDirFd, const char* from, int toDirFd, const char* to, unsigned flags) {
    const bool noReplace = (flags & RENAME_NOREPLACE) != 0;
    const int refused = noReplace && !noReplaceRename ? EINVAL : 0;
    return Before(noReplace ? "rename no-replace" : "rename", refused) != 0
               ? -1
               : FileSystemCalls::Rename(fromDirFd, from, toDirFd, to, flags);
}

int ScriptedFileSystem::SetOwner(int fd, uid_t owner, gid_t group) {
    return Before("set owner") != 0 ? -1 : FileSystemCalls::SetOwner(fd, owner, group);
}

int ScriptedFileSystem::Lock(int fd, int operation) {
    // Lock is neither recorded nor passed to onCall; only the locks flag decides whether it fails.
    if (locks) return FileSystemCalls::Lock(fd, operation);
    errno = ENOLCK;
    return -1;
}

pid_t ScriptedFileSystem::ProcessId() { return processId != 0 ? processId : FileSystemCalls::ProcessId(); }

timespec ScriptedFileSystem::Now() {
    timespec now = FileSystemCalls::Now();
    // Only whole seconds are shifted; nanoseconds pass through unchanged.
    now.tv_sec += clockAheadSeconds;
    return now;
}

}  // namespace testsupport
