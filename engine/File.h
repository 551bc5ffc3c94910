#pragma once
// Runtime asset paths and whole-file text reading.
//
// Every relative asset path ("engine/assets/shaders/present.vert", "assets/models/Drone.glb")
// is searched against the working directory, the executable's directory and all their
// parents, each also with a "game" subfolder, so the program finds its assets whether it
// runs from the source tree, a build directory below it, or an install with a "game" folder.
// Nothing is cached: every call searches again. Safe on any thread (reads the process cwd).

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace Glimmerstack {

// Absolute, lexically normalised path of the first existing candidate; the input unchanged
// when none exists; "" for a null or empty input. A path starting with "/" is only normalised.
std::string ResolveRuntimePath(const char* path);

// Whole file found through ResolveRuntimePath, bytes untouched except a leading UTF-8 BOM.
// Throws std::runtime_error (after a "[WARN] ReadTextFile: ..." line) when it cannot be opened.
std::string ReadTextFile(const char* path);

// How ReplaceFile ended.
enum class FileReplaceResult {
    Replaced,
    CannotOpen,   // the temporary could not be created, or the target is a directory
    WriteFailed,  // `body` failed, or writing, closing or renaming did
};

// Replaces `file` without ever truncating it: `body` writes "<file>.tmp" beside it, the stream is
// checked after writing and after closing, and the temporary is renamed over the file. On any
// failure the temporary is removed and the file is left exactly as it was. Creates no folders.
FileReplaceResult ReplaceFile(const std::filesystem::path& file, const std::function<bool(std::ostream&)>& body);

}  // namespace Glimmerstack
