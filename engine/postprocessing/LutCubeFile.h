#pragma once
// `.cube` 3D LUT text files, shared by the LUT pass and the LUT package.
//
// Supported: one "LUT_3D_SIZE N" (2..256; a later one replaces it, keeping the rows read), N³
// data rows of three numbers, red fastest; a row past N³ of the size then in force ends the read. TITLE, DOMAIN_MIN, DOMAIN_MAX and LUT_1D_SIZE lines are skipped
// (a LUT always covers 0..1). '#' starts a comment anywhere on a line; CR LF reads like LF.
// Not supported: 1D LUTs, input ranges, lowercase keywords, a byte-order mark (it fails line 1).
// Values are clamped into 0..1; NaN fails. Readers never print: they return the message.
// Limits (engine/FileLimits.h): a file that is not a regular file, or is over the LUT file limit,
// fails before a line is read; a line longer than the LUT line limit fails naming its number.
//
// Writers never truncate the previous file: they go through ReplaceFile (engine/File.h).

#include "engine/File.h"
#include "engine/postprocessing/Lut3DPostProcess.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Glimmerstack::postprocessing {

// The path made absolute; its own text when that fails.
std::string DisplayPath(const std::filesystem::path& p);

// "Not found" and an unreadable status both count as missing; a directory exists.
bool LutPathExists(const std::filesystem::path& p);

// A relative path through the runtime search: the found file when it exists, else the path
// as given (relative to the working directory). An absolute path is used as it is.
std::filesystem::path ResolveLutPath(const std::string& path);

// The reader both LUT readers share; messages name the file as `pathText`. A read on another
// thread is told to stop through `stop`: it then ends within one buffer of the file (64 KiB) and
// fails, `out` untouched. Reading stops at the first row past the N³ the size asks for: the
// count mismatch is then certain and names that row's count (N³ + 1).
bool ReadCubeFile(const std::filesystem::path& file, const std::string& pathText,
                  Lut3DPostProcess::LutData& out, std::string& error, std::stop_token stop = {});

// Writes the leading lines (comments, TITLE), then "LUT_3D_SIZE N", the two DOMAIN lines and
// the rows ("%.8f" of each value). On failure returns false and sets
// `warning` to the line to print: the directory line, or `fileFailure` + the display path + ": " +
// why (ReplaceFile's reason).
bool WriteCubeFile(const std::filesystem::path& file, const std::vector<std::string_view>& header,
                   const Lut3DPostProcess::LutData& lut, std::string_view fileFailure,
                   std::string& warning);

// The identity writer without its printing: `warning` receives the line, so the LUT pass can
// decide how often a failure is shown.
bool WriteIdentityCubeQuiet(const std::filesystem::path& file, int size, std::string& warning);

// The identity file made for a LUT file that does not exist: created only where nothing stands,
// so a file that appeared meanwhile is never written over (AlreadyThere). Creates the folders; on
// failure sets `warning` to the line to print, as WriteIdentityCubeQuiet does.
FileCreateResult CreateIdentityCubeQuiet(const std::filesystem::path& file, int size, std::string& warning);

// Creates the file's parent folders; on failure sets `warning` to the directory line.
bool CreateLutDirectory(const std::filesystem::path& file, std::string& warning);

}  // namespace Glimmerstack::postprocessing
