#pragma once
// Output-window support shared by the engine shell.
//
// [SECTION] Start-up window configuration (config.ini)
// An optional user file overriding the output windows' size, full-screen mode and monitor
// without a rebuild. Read once per run, before any window exists; the hidden shared-context
// window keeps the code's values. Bad lines are reported with path and line and ignored.

#include <optional>
#include <string>
#include <string_view>

namespace Glimmerstack {

// [SECTION] Start-up window configuration

// What config.ini set. The optional values apply only when `loaded` is set.
struct StartupWindowConfig {
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> monitor;
    std::optional<bool> fullscreen;
    bool loaded = false;
    std::string sourcePath;  // as built by the search; empty when nothing was loaded
};

// Tries the working directory's config.ini, then the one beside the executable; the first
// that exists is the only one read. Writes "[INFO]"/"[WARN]" lines; never fails on content.
// File-system query errors (other than "not found") propagate as exceptions.
StartupWindowConfig LoadStartupWindowConfig();

// Whole-text base-10 int (optional sign); leaves `value` untouched and returns false otherwise.
bool TryParseInt(std::string const& text, int& value);

// Decimal text of the value, or "<not set>".
std::string OptionalIntText(std::optional<int> const& value);

// Without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string Trim(std::string_view text);

}  // namespace Glimmerstack
