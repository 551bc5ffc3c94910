/*
 * Tests the startup window configuration read from config.ini, together with the window size
 * helpers and text helpers that go with it. LoadFromText writes text into a fresh temporary
 * directory, makes that the working directory and captures stdout and stderr around
 * LoadStartupWindowConfig. The tests check the values set, the info lines, and the exact warnings
 * with path and line number. Tests that depend on the executable's own folder run a copy of the
 * test binary through RunSelfCopy, and that copy calls the "startup-config" probe. Other tests
 * cover refused files, overlong lines, the warning cap, fuzzed input, the two size-fitting
 * functions and the parsing helpers.
 */
#include "engine/Window.h"

#include "engine/EngineConfig.h"
#include "engine/FileLimits.h"

#include "support/Fuzz.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using Glimmerstack::LoadStartupWindowConfig;
using Glimmerstack::StartupWindowConfig;
using testsupport::CaptureStderr;
using testsupport::CaptureStdout;
using testsupport::TempDir;

namespace {

// Probe "startup-config": loads config.ini as the program would and prints the outcome.
void PrintStartupConfig(const std::string&) {
    // Runs in the spawned self-copy, so the config is looked up from whichever working directory
    // RunSelfCopy chose. After the loader's own output, it prints one line with the loaded flag,
    // the source path and the width.
    const StartupWindowConfig config = LoadStartupWindowConfig();
    std::printf("loaded=%d source=%s width=%s\n", config.loaded ? 1 : 0, config.sourcePath.c_str(),
                Glimmerstack::OptionalIntText(config.width).c_str());
}
// Registers the probe under the name that RunSelfCopy passes to the copied binary below.
const testsupport::ProbeHook kStartupConfigProbe("startup-config", PrintStartupConfig);

struct Loaded {
    StartupWindowConfig config;
    std::string out;
    std::string err;
};

// Loads `text` as config.ini in a fresh working directory.
Loaded LoadFromText(const std::string& text, std::string* path = nullptr) {
    // Each call gets its own directory, so a load sees only the config.ini written for it.
    TempDir dir;
    const std::string file = dir.Write("config.ini", text);
    if (path != nullptr) *path = file;
    // The loader looks in the working directory first, so switching to the temporary directory is
    // what makes it find this file.
    testsupport::ScopedWorkingDirectory cwd(dir.path());
    Loaded result;
    // The stdout capture is nested inside the stderr capture, so info lines and warnings end up in
    // separate strings.
    result.err = CaptureStderr([&] { result.out = CaptureStdout([&] { result.config = LoadStartupWindowConfig(); }); });
    return result;
}

}  // namespace

TEST(StartupWindowConfig, CaseInsensitiveKeysCommentsAndTheValuesLine) {
    std::string path;
    // CRLF line ends, a blank line, mixed-case keys, spaces around '=', a ';' comment after a
    // value and "Yes" for fullscreen must all parse without a warning.
    const Loaded r = LoadFromText("# window\r\nWidth = 1600\r\n\r\nHEIGHT=900 ; tall\r\nFullScreen = Yes\r\n", &path);
    EXPECT_TRUE(r.config.loaded);
    EXPECT_EQ(r.config.sourcePath, path);
    EXPECT_EQ(r.config.width, 1600);
    EXPECT_EQ(r.config.height, 900);
    EXPECT_EQ(r.config.fullscreen, true);
    EXPECT_FALSE(r.config.monitor.has_value());
    EXPECT_EQ(r.err, "");
    // First the path that was loaded, then the values in the fixed order fullscreen, width,
    // height, monitor, with an unset value printed as "<not set>".
    EXPECT_EQ(r.out, "[INFO] Startup config loaded: " + path +
                         "\n[INFO] Startup config values: fullscreen=true, width=1600, height=900, monitor=<not set>\n");
}

TEST(StartupWindowConfig, EveryBadLineWarnsWithPathAndLineAndKeepsTheEarlierValue) {
    std::string path;
    const Loaded r = LoadFromText(
        "width=1280#wide\n"  // 1: comment cuts the value
        "width=0\n"          // 2
        "width=-5\n"         // 3
        "width=12px\n"       // 4
        "width=\n"           // 5
        "height=99999999999\n"  // 6: beyond int
        "height=12.5\n"      // 7
        "fullscreen=2\n"     // 8
        "fullscreen=y\n"     // 9
        "monitor=-1\n"       // 10
        "monitor=0x10\n"     // 11
        "[window]\n"         // 12
        "Size=3\n"           // 13
        "=4\n"               // 14: empty key
        "monitor=0\n"        // 15
        "fullscreen=OFF\n",  // 16
        &path);
    EXPECT_EQ(r.config.width, 1280);
    EXPECT_FALSE(r.config.height.has_value());
    EXPECT_EQ(r.config.monitor, 0);
    EXPECT_EQ(r.config.fullscreen, false);
    // Every warning ends with " at <path>:<line>", and the numbering counts from 1, rejected lines
    // included.
    const std::string at = " at " + path + ":";
    EXPECT_EQ(testsupport::SplitLines(r.err), (std::vector<std::string>{
                                                  "[WARN] Invalid config width" + at + "2",
                                                  "[WARN] Invalid config width" + at + "3",
                                                  "[WARN] Invalid config width" + at + "4",
                                                  "[WARN] Invalid config width" + at + "5",
                                                  "[WARN] Invalid config height" + at + "6",
                                                  "[WARN] Invalid config height" + at + "7",
                                                  "[WARN] Invalid config fullscreen" + at + "8",
                                                  "[WARN] Invalid config fullscreen" + at + "9",
                                                  "[WARN] Invalid config monitor" + at + "10",
                                                  "[WARN] Invalid config monitor" + at + "11",
                                                  "[WARN] Ignoring config line without '='" + at + "12",
                                                  "[WARN] Ignoring unknown config key 'size'" + at + "13",
                                                  "[WARN] Ignoring unknown config key ''" + at + "14",
                                              }));
    // The closing values line shows what survived, not the last value tried for each key.
    EXPECT_NE(r.out.find("fullscreen=false, width=1280, height=<not set>, monitor=0\n"), std::string::npos) << r.out;
}

TEST(StartupWindowConfig, EmptyFileCountsAsLoadedWithNothingSet) {
    const Loaded r = LoadFromText("");
    EXPECT_TRUE(r.config.loaded);
    // An empty file still counts as loaded, but it sets none of the four values.
    EXPECT_FALSE(r.config.width || r.config.height || r.config.monitor || r.config.fullscreen);
    EXPECT_NE(r.out.find("fullscreen=<not set>, width=<not set>, height=<not set>, monitor=<not set>"),
              std::string::npos);
}

TEST(StartupWindowConfig, HostileBytesNeverCrash) {
    // A fixed seed makes the 64 KiB of random bytes the same on every run, and the only
    // requirement is that loading finishes with the file counted as loaded.
    std::mt19937 rng(1234);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    const Loaded random = LoadFromText(noise);
    EXPECT_TRUE(random.config.loaded);

    // A 10 MiB line is rejected as too long without taking the line after it along: height=5 still
    // applies.
    const Loaded longLine = LoadFromText("width=" + std::string(10 * 1024 * 1024, '7') + "\nheight=5\n");
    EXPECT_FALSE(longLine.config.width.has_value());
    EXPECT_EQ(longLine.config.height, 5);

    // The length 18 is passed explicitly so that the embedded NUL bytes stay in the string instead
    // of ending it. The first line's key holds a NUL and is unknown. The second line's value ends
    // in a NUL, so width stays unset.
    const Loaded nul = LoadFromText(std::string("wid\0th=5\nwidth=6\0\n", 18));
    EXPECT_EQ(nul.config.width, std::nullopt) << "a NUL inside the value makes it invalid";
    // The warning repeats the key byte for byte, NUL included, so the expected text is also built
    // with an explicit length of 27.
    EXPECT_NE(nul.err.find(std::string("unknown config key 'wid\0th'", 27)), std::string::npos);
}

TEST(StartupWindowConfig, TheWorkingDirectoryCopyWinsEvenWhenItCannotBeRead) {
    TempDir tmp;
    const std::string t = tmp.path();
    tmp.Write("bin/config.ini", "width=700\n");
    tmp.Write("cwd/config.ini", "width=800\n");
    tmp.Write("empty/keep", "");
    // This makes a directory named config.ini inside dircwd, which is a different case from a
    // missing file.
    fs::create_directories(t + "/dircwd/config.ini");

    // With copies in both the executable's folder (700) and the working directory (800), the
    // working-directory copy is the one used.
    EXPECT_EQ(testsupport::RunSelfCopy(t + "/bin/app", t + "/cwd", "startup-config"),
              "[INFO] Startup config loaded: " + t + "/cwd/config.ini\n"
              "[INFO] Startup config values: fullscreen=<not set>, width=800, height=<not set>, monitor=<not set>\n"
              "loaded=1 source=" + t + "/cwd/config.ini width=800\n");
    // When the working directory has no config.ini, the copy next to the executable is used
    // instead.
    EXPECT_EQ(testsupport::RunSelfCopy(t + "/bin/app", t + "/empty", "startup-config"),
              "[INFO] Startup config loaded: " + t + "/bin/config.ini\n"
              "[INFO] Startup config values: fullscreen=<not set>, width=700, height=<not set>, monitor=<not set>\n"
              "loaded=1 source=" + t + "/bin/config.ini width=700\n");
    // A directory in the working directory still takes the name: the executable's copy is not tried.
    EXPECT_EQ(testsupport::RunSelfCopy(t + "/bin/app", t + "/dircwd", "startup-config"),
              "[WARN] Could not open startup config: " + t + "/dircwd/config.ini is a directory, not a file\n"
              "loaded=0 source= width=<not set>\n");
    // So does a link to nothing: the user sees a config.ini there.
    fs::create_directories(t + "/linkcwd");
    // A relative link target resolves against the link's folder, which is why the warning names
    // linkcwd/gone.ini.
    fs::create_symlink("gone.ini", t + "/linkcwd/config.ini");
    EXPECT_EQ(testsupport::RunSelfCopy(t + "/bin/app", t + "/linkcwd", "startup-config"),
              "[WARN] Could not open startup config: " + t + "/linkcwd/config.ini is a symbolic link to " + t +
                  "/linkcwd/gone.ini, which does not exist\n"
              "loaded=0 source= width=<not set>\n");
    // With neither copy present, the only output is an info line saying defaults are used, not a
    // warning, and loaded is 0.
    fs::remove(t + "/bin/config.ini");
    EXPECT_EQ(testsupport::RunSelfCopy(t + "/bin/app", t + "/empty", "startup-config"),
              "[INFO] Startup config: config.ini not found; using code defaults.\n"
              "loaded=0 source= width=<not set>\n");
}

// A config.ini that is no regular file, is over its limit or leads nowhere is never opened (a FIFO
// would block the open, a device never ends, gigabytes would be read whole): one warning naming
// the file and why, and the code's values stand. As root, file modes stop no read: an unreadable
// config.ini is a link that cannot be followed.
TEST(StartupWindowConfig, AFileThatCannotBeReadIsRefusedWithOneWarningSayingWhy) {
    // One byte past the limit from fileLimits, the smallest size that must be refused.
    const std::uintmax_t overLimit = Glimmerstack::fileLimits::kStartupConfig.bytes + 1;
    const std::string limitText = " bytes, over the 64 MiB limit for a startup config file";
    // Returns a `make` function that puts a symbolic link to `target` at the config path.
    auto link = [](const std::string& target) {
        return [target](const TempDir&, const std::string& f) { fs::create_symlink(target, f); };
    };
    struct Case {
        const char* name;
        std::function<void(const TempDir& dir, const std::string& file)> make;
        std::string reason;  // "%f" stands for the file, "%d" for its folder
    };
    const std::vector<Case> cases = {
        {"2 GiB", [](const TempDir& d, const std::string&) { d.WriteSparse("config.ini", std::uintmax_t{2} << 30, "width=800\n"); },
         "%f is 2147483648" + limitText},
        {"one byte over", [&](const TempDir& d, const std::string&) { d.WriteSparse("config.ini", overLimit, "width=800\n"); },
         "%f is " + std::to_string(overLimit) + limitText},
        {"FIFO", [](const TempDir&, const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "%f is not a regular file"},
        {"directory", [](const TempDir&, const std::string& f) { fs::create_directory(f); }, "%f is a directory, not a file"},
        {"link to a directory", link("/"), "%f is a directory, not a file"},
        {"link to /dev/zero", link("/dev/zero"), "%f is not a regular file"},
        {"link to /dev/null", link("/dev/null"), "%f is not a regular file"},
        {"link to nothing", link("gone.ini"), "%f is a symbolic link to %d/gone.ini, which does not exist"},
        {"link below a regular file",
         [](const TempDir& d, const std::string& f) {
             d.Write("plain", "width=800\n");
             // "plain" is a regular file, so a path that goes through it as if it were a folder
             // cannot exist.
             fs::create_symlink(d.path() + "/plain/config.ini", f);
         },
         "%f is a symbolic link to %d/plain/config.ini, which does not exist"},
        {"link to itself", link("config.ini"), "cannot read %f: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.path() + "/config.ini";
        // The file path is absolute, so `make` works before the working directory changes.
        c.make(dir, file);
        testsupport::ScopedWorkingDirectory cwd(dir.path());
        Loaded r;
        r.err = CaptureStderr([&] { r.out = CaptureStdout([&] { r.config = LoadStartupWindowConfig(); }); });
        // A refused file leaves loaded false, sets no values and records an empty source path.
        EXPECT_FALSE(r.config.loaded);
        EXPECT_FALSE(r.config.width.has_value());
        EXPECT_EQ(r.config.sourcePath, "");
        std::string reason = c.reason;
        // Only the first "%f" and the first "%d" are replaced, which is enough because each reason
        // holds each mark at most once.
        for (const auto& [mark, text] : {std::pair{"%f", file}, std::pair{"%d", dir.path()}}) {
            if (const std::size_t at = reason.find(mark); at != std::string::npos) reason.replace(at, 2, text);
        }
        // A refused file produces exactly one warning and nothing on stdout, not even the values
        // line.
        EXPECT_EQ(r.err, "[WARN] Could not open startup config: " + reason + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// A line is never held past the line bound: a longer one is reported and skipped, and the lines
// after it keep their numbers.
TEST(StartupWindowConfig, OverLongLinesAreSkippedWithTheirLineNumbers) {
    const std::size_t bound = Glimmerstack::fileLimits::kStartupConfigLineBytes;
    // "height=900" is 10 bytes, so adding bound − 10 spaces gives a line of exactly the bound. It
    // is accepted, and the trailing spaces are trimmed before the value is parsed.
    const std::string atBound = "height=900" + std::string(bound - 10, ' ');
    ASSERT_EQ(atBound.size(), bound);
    std::string path;
    const Loaded r = LoadFromText("width=" + std::string(bound, '7') + "\n" +  // 1: one past the bound
                                      atBound + "\n" +                         // 2: exactly the bound
                                      std::string(50 * bound, '#') + "\n" +    // 3: even a comment
                                      "fullscreen=on\n" +                      // 4
                                      "monitor=" + std::string(bound, '1'),    // 5: last, without a line end
                                  &path);
    EXPECT_FALSE(r.config.width.has_value());
    EXPECT_EQ(r.config.height, 900);
    EXPECT_EQ(r.config.fullscreen, true);
    EXPECT_FALSE(r.config.monitor.has_value());
    EXPECT_EQ(testsupport::SplitLines(r.err), (std::vector<std::string>{
                                                  "[WARN] Ignoring config line longer than 4 KiB at " + path + ":1",
                                                  "[WARN] Ignoring config line longer than 4 KiB at " + path + ":3",
                                                  "[WARN] Ignoring config line longer than 4 KiB at " + path + ":5",
                                              }));
}

// A file of junk reports its first twenty warnings, whatever their kind, and then one line with
// the count of the rest; what the file sets still applies.
TEST(StartupWindowConfig, WarningsPastTheFirstTwentyAreCountedInOneClosingLine) {
    // One byte past the line bound, so this kind of junk line produces the "longer than 4 KiB"
    // warning.
    const std::string tooLong(Glimmerstack::fileLimits::kStartupConfigLineBytes + 1, 'x');
    const std::vector<std::string> kinds = {"junk", "width=0", "height=x", "fullscreen=2", "monitor=-1", "size=3",
                                            tooLong};
    struct Case {
        int badLines;
        std::string summary;  // the closing line's start; empty: none
    };
    // Twenty bad lines give exactly twenty warnings and no summary. Twenty-one give 20 + "1 more".
    // Two million give 20 + 1999980.
    for (const Case& c : {Case{20, ""}, Case{21, "[WARN] ... and 1 more config warnings in "},
                          Case{2000000, "[WARN] ... and 1999980 more config warnings in "}}) {
        SCOPED_TRACE(c.badLines);
        std::string text;
        for (int i = 0; i < c.badLines; ++i) text += (i < 21 ? kinds[static_cast<std::size_t>(i) % kinds.size()] : "x") + "\n";
        // A good line after any number of warnings still applies.
        text += "width=640\n";
        std::string path;
        const Loaded r = LoadFromText(text, &path);
        EXPECT_EQ(r.config.width, 640);
        const std::vector<std::string> lines = testsupport::SplitLines(r.err);
        // At most twenty warning lines, plus the closing count only when there are more.
        ASSERT_EQ(lines.size(), c.summary.empty() ? 20u : 21u) << r.err.substr(0, 2000);
        EXPECT_EQ(lines[0], "[WARN] Ignoring config line without '=' at " + path + ":1");
        EXPECT_EQ(lines[6], "[WARN] Ignoring config line longer than 4 KiB at " + path + ":7");
        EXPECT_EQ(lines[19], "[WARN] Ignoring unknown config key 'size' at " + path + ":20");
        if (!c.summary.empty()) {
            // The closing line ends with the path of the file that was read.
            EXPECT_EQ(lines.back(), c.summary + path);
        }
    }
}

// Damaged copies of a good file: whatever is read stays in range, and the warnings stay bounded.
TEST(StartupWindowConfig, DamagedFilesGiveValidValuesAndBoundedWarnings) {
    const std::string valid = "# window\nwidth = 1600\nheight=900 ; tall\nfullscreen=off\nmonitor=1\n";
    // Mutation material: separators, keys, a minus sign, 2147483648 (one past the largest int),
    // hex, "yes", a NUL byte and a 5000-byte run.
    const std::vector<std::string> tokens = {"=", "#", ";", "\n", "\r\n", "width", "height", "fullscreen", "monitor",
                                             "-", "2147483648", "0x10", "yes", std::string(1, '\0'),
                                             std::string(5000, 'w')};
    // A fixed seed makes the 1000 damaged files the same on every run, so a failure can be
    // reproduced by its mutation number.
    std::mt19937 rng(23);
    for (int i = 0; i < 1000; ++i) {
        std::string content = valid;
        testsupport::MutateBytes(content, rng, tokens);
        SCOPED_TRACE("mutation " + std::to_string(i));
        const Loaded r = LoadFromText(content);
        ASSERT_TRUE(r.config.loaded);
        // value_or lets an unset value pass, but any width or height that was set must be positive
        // and any monitor must be non-negative.
        EXPECT_GT(r.config.width.value_or(1), 0);
        EXPECT_GT(r.config.height.value_or(1), 0);
        EXPECT_GE(r.config.monitor.value_or(0), 0);
        const std::vector<std::string> lines = testsupport::SplitLines(r.err);
        // Twenty warnings plus one closing line, and each line must begin with "[WARN] " (rfind at
        // 0 tests a prefix).
        EXPECT_LE(lines.size(), 21u);
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("[WARN] ", 0), 0u) << line;
        // Stops at the first failing mutation instead of reporting the same failure up to a
        // thousand times.
        if (HasFailure()) return;
    }
}

// The size an output window is made at: windowed within the monitor's video mode and what the
// display and GL hold; full screen only within the latter (the monitor's mode replaces it).
TEST(OutputWindowSize, AWindowedWindowFitsItsMonitorAndTheLimit) {
    using Glimmerstack::PixelSize;
    struct Case {
        const char* name;
        PixelSize asked;
        bool fullscreen;
        std::optional<PixelSize> monitor;
        PixelSize limit;
        PixelSize expected;
    };
    const PixelSize gl{16384, 16384};
    const PixelSize screen{1280, 1024};
    // Windowed: each side is clamped to the monitor and to the limit separately. For example,
    // 3000×3000 on 2560×1440 with a 2048 limit gives min(2560, 2048) = 2048 by min(1440, 2048) =
    // 1440. Full screen is clamped only to the limit, so 100000 becomes 16384. No monitor, or a
    // 0×0 one, leaves only the limit.
    const std::vector<Case> cases = {
        {"both sides over the monitor", {100000, 100000}, false, screen, gl, {1280, 1024}},
        {"wider than the monitor", {8200, 200}, false, screen, gl, {1280, 200}},
        {"taller than the monitor", {200, 8200}, false, screen, gl, {200, 1024}},
        {"exactly the monitor", {1280, 1024}, false, screen, gl, {1280, 1024}},
        {"under the monitor", {800, 600}, false, screen, gl, {800, 600}},
        {"full screen keeps its size", {100000, 100000}, true, screen, gl, {16384, 16384}},
        {"full screen under the limit", {8200, 200}, true, screen, gl, {8200, 200}},
        {"a monitor larger than the limit", {40000, 100}, false, PixelSize{20000, 200}, gl, {16384, 100}},
        {"a limit smaller than the monitor", {3000, 3000}, false, PixelSize{2560, 1440}, {2048, 2048}, {2048, 1440}},
        {"no monitor known", {20000, 300}, false, std::nullopt, gl, {16384, 300}},
        {"a monitor without a size", {800, 600}, false, PixelSize{0, 0}, gl, {800, 600}},
    };
    for (const Case& c : cases) {
        const PixelSize got = Glimmerstack::FitOutputWindowSize(c.asked, c.fullscreen, c.monitor, c.limit);
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
    }
}

// What an open window is kept within after any resize: the mode of the monitor it was opened on,
// a full-screen one as it is placed there (borderless with its extra), never past the limit.
TEST(OutputWindowSize, AnOpenWindowIsBoundByItsMonitorAsPlacedAndTheLimit) {
    using Glimmerstack::PixelSize;
    struct Case {
        const char* name;
        bool fullscreen, borderless;
        int extraWidth;
        std::optional<PixelSize> monitor;
        PixelSize expected;
    };
    const PixelSize gl{16384, 16384};
    const PixelSize screen{1600, 1200};
    // Borderless full screen adds the extra width to the monitor's: 1600 + 1 = 1601, while
    // exclusive full screen ignores it. An extra of INT_MAX is capped at the 16384 limit, and an
    // extra that would take the width below 1 (1600 − 5000) gives 1. No monitor, or a 0×0 one,
    // gives the limit itself.
    const std::vector<Case> cases = {
        {"windowed", false, true, 1, screen, {1600, 1200}},
        {"borderless full screen", true, true, 1, screen, {1601, 1200}},
        {"exclusive full screen", true, false, 1, screen, {1600, 1200}},
        {"a monitor larger than the limit", false, true, 1, PixelSize{20000, 64}, {16384, 64}},
        {"an extra past int", true, true, std::numeric_limits<int>::max(), screen, {16384, 1200}},
        {"an extra taking the whole side", true, true, -5000, screen, {1, 1200}},
        {"no monitor known", false, true, 1, std::nullopt, gl},
        {"a monitor without a size", true, true, 1, PixelSize{0, 0}, gl},
    };
    for (const Case& c : cases) {
        Glimmerstack::EngineConfig config;
        config.fullscreen = c.fullscreen;
        config.borderless = c.borderless;
        config.borderlessExtraWidth = c.extraWidth;
        const PixelSize got = Glimmerstack::OutputWindowSizeBound(config, c.monitor, gl);
        EXPECT_EQ(got.width, c.expected.width) << c.name;
        EXPECT_EQ(got.height, c.expected.height) << c.name;
    }
}

TEST(StartupWindowConfig, WholeNumberRuleAndHelpers) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"1280", true, 1280}, {"+7", true, 7},      {"-3", true, -3},  {"2147483647", true, 2147483647},
                 {"2147483648", false, 0}, {"", false, 0},  {"12px", false, 0}, {"1 2", false, 0},
                 {"0x10", false, 0},   {"12.5", false, 0}, {"-", false, 0}};
    for (const auto& c : cases) {
        int value = 42;
        EXPECT_EQ(Glimmerstack::TryParseInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
    }
    EXPECT_EQ(Glimmerstack::OptionalIntText(std::nullopt), "<not set>");
    EXPECT_EQ(Glimmerstack::OptionalIntText(-4), "-4");
    // Trim removes ASCII whitespace at both ends, \v and \f included, but keeps the spaces inside.
    EXPECT_EQ(Glimmerstack::Trim(" \t\v\f\r\nkey = v \r\n"), "key = v");
    EXPECT_EQ(Glimmerstack::Trim("\xA0x\xA0"), "\xA0x\xA0") << "bytes above 0x7F are not space";
}
