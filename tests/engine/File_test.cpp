#include "engine/File.h"
#include "engine/FileLimits.h"

#include "support/ScriptedFileSystem.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Glimmerstack::ReadTextFile;
using Glimmerstack::ResolveRuntimePath;
using testsupport::TempDir;

namespace {

// Probe "resolve-order:PATH": prints every file the search finds for PATH, deleting each
// after it is found, so the output is the candidate order over the files that exist.
void PrintResolveOrder(const std::string& path) {
    for (int i = 0; i < 64; ++i) {
        const std::string found = ResolveRuntimePath(path.c_str());
        std::printf("%s\n", found.c_str());
        if (found == path || std::remove(found.c_str()) != 0) return;
    }
}
const testsupport::ProbeHook kResolveOrderProbe("resolve-order:", PrintResolveOrder);

}  // namespace

TEST(File, SearchOrderFollowsWorkingDirectoryThenExecutableChainThenWorkingDirectoryChain) {
    TempDir tmp;
    const std::string t = tmp.path();
    const std::string proj = t + "/home/u/proj";
    // Every candidate position inside the tree, in the order the search must find them.
    const std::vector<std::string> order = {
        proj + "/assets/x.png",       proj + "/game/assets/x.png",  proj + "/build/assets/x.png",
        proj + "/build/game/assets/x.png", t + "/home/u/assets/x.png", t + "/home/u/game/assets/x.png",
        t + "/home/assets/x.png",     t + "/home/game/assets/x.png", t + "/assets/x.png",
        t + "/game/assets/x.png",
    };
    for (const auto& file : order) tmp.Write(file.substr(t.size() + 1), "x");
    std::vector<std::string> expected = order;
    expected.push_back("assets/x.png");  // nothing left: the input comes back unchanged
    const std::string out = testsupport::RunSelfCopy(proj + "/build/app", proj, "resolve-order:assets/x.png");
    EXPECT_EQ(testsupport::SplitLines(out), expected) << out;
}

TEST(File, ExecutableParentsComeBeforeWorkingDirectoryParents) {
    TempDir tmp;
    const std::string t = tmp.path();
    tmp.Write("w/x/cwd/keep", "");
    tmp.Write("w/x/assets/x.png", "x");   // parent of the working directory
    tmp.Write("assets/x.png", "x");       // two levels above the executable's directory
    tmp.Write("e/bin/game/assets/x.png", "x");  // the executable's "game" folder
    const std::string out = testsupport::RunSelfCopy(t + "/e/bin/app", t + "/w/x/cwd", "resolve-order:assets/x.png");
    EXPECT_EQ(testsupport::SplitLines(out), (std::vector<std::string>{t + "/e/bin/game/assets/x.png", t + "/assets/x.png",
                                                    t + "/w/x/assets/x.png", "assets/x.png"}))
        << out;
}

TEST(File, ResolveNormalisesAndReturnsMissesUnchanged) {
    TempDir tmp;
    tmp.Write("b.txt", "b");
    tmp.Write("dir/inner", "");
    testsupport::ScopedWorkingDirectory cwd(tmp.path());
    const std::string base = fs::canonical(tmp.path()).string();
    const struct {
        const char* input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"/tmp/../etc/glimmerstack-none", "/etc/glimmerstack-none"},
        {"./a/../b.txt", base + "/b.txt"},
        {"dir", base + "/dir"},
        {"./no/../such/file.txt", "./no/../such/file.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveRuntimePath(c.input), c.expected) << c.input;
    EXPECT_EQ(ResolveRuntimePath(nullptr), "");
}

TEST(File, ReadTextFileDropsOnlyALeadingUtf8ByteOrderMark) {
    TempDir tmp;
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF" "abc", "abc"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB", "\xEF\xBB"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
        {"", ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = tmp.Write("f" + std::to_string(i++), c.bytes);
        EXPECT_EQ(ReadTextFile(path.c_str()), c.text) << i;
    }
}

TEST(File, ReadTextFileWarnsAndThrowsWithGivenAndResolvedPaths) {
    std::string thrown;
    const std::string err = testsupport::CaptureStderr(
        [&] { thrown = testsupport::ThrownMessage([] { ReadTextFile("no/such/shader.vert"); }); });
    EXPECT_EQ(thrown, "ReadTextFile: cannot open: no/such/shader.vert resolved=\"no/such/shader.vert\"");
    EXPECT_EQ(err, "[WARN] " + thrown + "\n");

    const std::string nullErr = testsupport::CaptureStderr(
        [&] { thrown = testsupport::ThrownMessage([] { ReadTextFile(nullptr); }); });
    EXPECT_EQ(thrown, "ReadTextFile: cannot open: <null> resolved=\"\"");
    EXPECT_EQ(nullErr, "[WARN] ReadTextFile: cannot open: <null> resolved=\"\"\n");

    // A directory is no text file, even though Linux lets a stream open it.
    TempDir tmp;
    const std::string dir = tmp.path() + "/shaders";
    fs::create_directories(dir);
    testsupport::CaptureStderr([&] { thrown = testsupport::ThrownMessage([&] { ReadTextFile(dir.c_str()); }); });
    EXPECT_EQ(thrown, "ReadTextFile: cannot open: " + dir + " resolved=\"" + dir + "\" (" + dir +
                          " is a directory, not a file)");

    // So is one that cannot be read, and the message says why.
    const std::string loop = tmp.path() + "/loop.vert";
    fs::create_symlink(loop, loop);
    testsupport::CaptureStderr([&] { thrown = testsupport::ThrownMessage([&] { ReadTextFile(loop.c_str()); }); });
    EXPECT_THAT(thrown, testing::StartsWith("ReadTextFile: cannot open: " + loop + " resolved=\"" + loop + "\" ("));
    EXPECT_THAT(thrown, testing::HasSubstr("Too many levels of symbolic links)"));
}

// [SECTION] Replacing a file

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether `path` holds exactly `text`; a mismatch is told briefly, for texts too long to print.
testing::AssertionResult Holds(const std::string& path, const std::string& text) {
    const std::string actual = Contents(path);
    if (actual == text) return testing::AssertionSuccess();
    return testing::AssertionFailure() << path << " holds " << actual.size() << " bytes starting \""
                                       << actual.substr(0, 16) << "\", not the " << text.size()
                                       << " bytes starting \"" << text.substr(0, 16) << "\"";
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The names in a folder that a writer's temporary would have.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names = Listing(folder);
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".tmp"); });
    return names;
}

}  // namespace

TEST(File, ReplaceFileSwapsInTheNewBytesAndLeavesNoTemporary) {
    TempDir dir;
    const std::string target = dir.Write("bindings.json", "old text");
    const auto result = Glimmerstack::ReplaceFile(target, [](std::ostream& os) { return static_cast<bool>(os << "new"); });
    EXPECT_EQ(result, Glimmerstack::FileReplaceResult::Replaced);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"bindings.json"});
}

TEST(File, FailedReplaceKeepsThePreviousFileByteForByte) {
    using Glimmerstack::FileReplaceResult;
    TempDir dir;
    const std::string previous(920, 'p');
    const std::string big(64 * 1024, 'n');
    struct Case {
        const char* name;
        std::string blockingDirectory;  // made before the write, relative to the folder
        unsigned long sizeLimit;        // 0: none
        bool bodySucceeds;
        FileReplaceResult expected;
    };
    const std::vector<Case> cases = {
        {"directory where the target goes", "f.json", 0, true, FileReplaceResult::CannotOpen},
        {"writer reports a failure", "", 0, false, FileReplaceResult::WriteFailed},
        {"file system refuses the bytes past 4 KiB", "", 4096, true, FileReplaceResult::WriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sub = dir.path() + "/" + c.name;
        const std::string target = sub + "/f.json";
        if (c.blockingDirectory.empty()) {
            dir.Write(std::string(c.name) + "/f.json", previous);
        } else {
            fs::create_directories(sub + "/" + c.blockingDirectory);
            if (c.blockingDirectory != "f.json") dir.Write(std::string(c.name) + "/f.json", previous);
        }
        FileReplaceResult result = FileReplaceResult::Replaced;
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
            result = Glimmerstack::ReplaceFile(target, [&](std::ostream& os) {
                os.write(big.data(), static_cast<std::streamsize>(big.size()));
                return c.bodySucceeds && static_cast<bool>(os);
            });
        }
        EXPECT_EQ(result, c.expected);
        if (c.blockingDirectory == "f.json") {
            EXPECT_TRUE(fs::is_directory(target));
        } else {
            EXPECT_EQ(Contents(target), previous);
        }
        EXPECT_EQ(Listing(sub), std::vector<std::string>{"f.json"});  // no temporary left
    }
}

namespace {

fs::perms ModeOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

// The mode a file created now gets: 0666 less the process's umask.
fs::perms DefaultNewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return fs::perms(0666 & ~mask);
}

// What `path` holds, whatever its mode: only root may read a file its owner made write-only, so
// for anyone else the owner's read bit is lent for the read and the mode put back after.
std::string ContentsWhateverTheMode(const std::string& path) {
    if (::access(path.c_str(), R_OK) == 0 || !fs::exists(path)) return Contents(path);
    const fs::perms mode = ModeOf(path);
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    std::string bytes = Contents(path);
    fs::permissions(path, mode, fs::perm_options::replace);
    return bytes;
}

}  // namespace

// Root may write any file and a user may not write past the mode bits: for both, the refusal must
// come from the mode bits, and a file the owner may write but not read is still saved.
TEST(File, ReplaceKeepsTheModeTheUserSetAndRefusesAReadOnlyFile) {
    using Glimmerstack::FileReplaceResult;
    TempDir dir;
    const std::string previous = "previous bytes\n";
    struct Case {
        const char* name;
        std::optional<fs::perms> before;  // nothing: no file yet
        FileReplaceResult expected;
    };
    const std::vector<Case> cases = {
        {"read-only for everyone", fs::perms(0444), FileReplaceResult::ReadOnly},
        {"read-only, executable", fs::perms(0555), FileReplaceResult::ReadOnly},
        {"others may write, the owner not", fs::perms(0466), FileReplaceResult::ReadOnly},
        {"private", fs::perms(0600), FileReplaceResult::Replaced},
        {"executable", fs::perms(0755), FileReplaceResult::Replaced},
        {"group-writable", fs::perms(0664), FileReplaceResult::Replaced},
        {"write-only owner", fs::perms(0200), FileReplaceResult::Replaced},
        {"new file", std::nullopt, FileReplaceResult::Replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.path() + "/" + c.name + ".json";
        if (c.before) {
            dir.Write(std::string(c.name) + ".json", previous);
            fs::permissions(target, *c.before, fs::perm_options::replace);
        }
        const auto result =
            Glimmerstack::ReplaceFile(target, [](std::ostream& os) { return static_cast<bool>(os << "new"); });
        EXPECT_EQ(result, c.expected);
        const bool refused = c.expected == FileReplaceResult::ReadOnly;
        EXPECT_EQ(ContentsWhateverTheMode(target), refused ? previous : "new");
        EXPECT_EQ(ModeOf(target), c.before ? *c.before : DefaultNewFileMode());
        EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    }
}

// "<file>.tmp" is no writer's own temporary: whatever stands there (another program's temporary,
// what an old save left, a folder) is neither written through nor removed, and the save goes on.
TEST(File, ReplaceLeavesWhatStandsAtTheFixedTemporaryNameAlone) {
    using Glimmerstack::FileReplaceResult;
    TempDir dir;
    const std::string outside = dir.Write("outside.txt", "not ours");
    struct Case {
        const char* name;
        std::optional<fs::perms> target;  // the file saved to, when there is one, and its mode
        fs::file_type beside;             // at "<file>.tmp": a private file, a link to outside.txt, a folder
        FileReplaceResult expected;
    };
    const std::vector<Case> cases = {
        {"file beside, new target", std::nullopt, fs::file_type::regular, FileReplaceResult::Replaced},
        {"file beside, read-only target", fs::perms(0444), fs::file_type::regular, FileReplaceResult::ReadOnly},
        {"link beside, new target", std::nullopt, fs::file_type::symlink, FileReplaceResult::Replaced},
        {"folder beside, new target", std::nullopt, fs::file_type::directory, FileReplaceResult::Replaced},
        {"folder beside, existing target", fs::perms(0640), fs::file_type::directory, FileReplaceResult::Replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.path() + "/" + c.name + ".json";
        const std::string beside = target + ".tmp";
        if (c.target) {
            dir.Write(std::string(c.name) + ".json", "kept");
            fs::permissions(target, *c.target, fs::perm_options::replace);
        }
        if (c.beside == fs::file_type::symlink) {
            fs::create_symlink(outside, beside);
        } else if (c.beside == fs::file_type::directory) {
            fs::create_directory(beside);
        } else {
            dir.Write(std::string(c.name) + ".json.tmp", "half a save");
            fs::permissions(beside, fs::perms(0600), fs::perm_options::replace);
        }
        EXPECT_EQ(Glimmerstack::ReplaceFile(target, [](std::ostream& os) { return static_cast<bool>(os << "new"); }),
                  c.expected);
        EXPECT_EQ(fs::symlink_status(beside).type(), c.beside);
        if (c.beside == fs::file_type::regular) {
            EXPECT_EQ(Contents(beside), "half a save");
        }
        EXPECT_EQ(Contents(outside), "not ours");
        EXPECT_EQ(Contents(target), c.expected == FileReplaceResult::ReadOnly ? "kept" : "new");
        EXPECT_EQ(ModeOf(target), c.target ? *c.target : DefaultNewFileMode());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    }
    EXPECT_EQ(Temporaries(dir.path()).size(), cases.size());  // only those that stood there before
}

// A link the user made stays a link: the save lands on the file at the end of the chain, with the
// mode that file had, and its temporary beside it, not beside the link.
TEST(File, ReplaceThroughSymbolicLinksWritesTheirTargetAndKeepsTheLinks) {
    using Glimmerstack::FileReplaceResult;
    TempDir dir;
    const std::string t = dir.path();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, target as written; the first is saved to
        std::string target;                                      // the file at the chain's end
        bool targetExists;
    };
    const std::vector<Case> cases = {
        {"absolute link", {{"a/imgui.ini", t + "/a-real/imgui.ini"}}, t + "/a-real/imgui.ini", true},
        {"relative link", {{"r/imgui.ini", "../r-real/layout.ini"}}, t + "/r-real/layout.ini", true},
        {"chain across folders",
         {{"c/imgui.ini", "../c2/hop.ini"}, {"c2/hop.ini", t + "/c3/hop.ini"}, {"c3/hop.ini", "deep/end.ini"}},
         t + "/c3/deep/end.ini", true},
        {"link to nothing yet", {{"d/imgui.ini", "../d-real/new.ini"}}, t + "/d-real/new.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.targetExists) {
            dir.Write(c.target.substr(t.size() + 1), "old");
            fs::permissions(c.target, fs::perms(0640), fs::perm_options::replace);
        } else {
            fs::create_directories(fs::path(c.target).parent_path());
        }
        for (const auto& [link, target] : c.links) {
            fs::create_directories(fs::path(t + "/" + link).parent_path());
            fs::create_symlink(target, t + "/" + link);
        }
        const std::string saved = t + "/" + c.links.front().first;
        EXPECT_EQ(Glimmerstack::ReplaceFile(saved, [](std::ostream& os) { return static_cast<bool>(os << "new"); }),
                  FileReplaceResult::Replaced);
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t + "/" + link))) << link;
            EXPECT_EQ(fs::read_symlink(t + "/" + link), target);
            EXPECT_EQ(Temporaries(fs::path(t + "/" + link).parent_path().string()), std::vector<std::string>{}) << link;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
        EXPECT_EQ(Contents(c.target), "new");
        EXPECT_EQ(ModeOf(c.target), c.targetExists ? fs::perms(0640) : DefaultNewFileMode());
        EXPECT_EQ(Temporaries(fs::path(c.target).parent_path().string()), std::vector<std::string>{});
    }
}

// What a link leads to may be nothing a save can replace: it is refused before a byte is written,
// and the link, and what it leads to, stay as they were.
TEST(File, ReplaceRefusesALinkToNoRegularFileOrAnEndlessChain) {
    using Glimmerstack::FileReplaceResult;
    TempDir dir;
    const std::string t = dir.path();
    fs::create_directories(t + "/folder");
    ASSERT_EQ(mkfifo((t + "/fifo").c_str(), 0600), 0);
    fs::create_symlink("loop-b", t + "/loop-a");
    fs::create_symlink("loop-a", t + "/loop-b");
    // One link more than the kernel follows, ending in a regular file.
    const int hops = Glimmerstack::fileLimits::kSymbolicLinkHops + 1;
    dir.Write("long-end", "kept");
    for (int i = 0; i < hops; ++i) {
        const std::string next = i + 1 == hops ? "long-end" : "long-" + std::to_string(i + 1);
        fs::create_symlink(next, t + "/long-" + std::to_string(i));
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"folder", t + "/folder"}, {"fifo", t + "/fifo"}, {"device", "/dev/null"},
        {"loop", "loop-b"},        {"too long", "long-0"},
    };
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        const std::string link = t + "/" + name + ".ini";
        fs::create_symlink(target, link);
        EXPECT_EQ(Glimmerstack::ReplaceFile(link, [](std::ostream& os) { return static_cast<bool>(os << "new"); }),
                  FileReplaceResult::CannotOpen);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(fs::read_symlink(link), target);
    }
    EXPECT_TRUE(fs::is_directory(t + "/folder"));
    EXPECT_TRUE(fs::is_fifo(t + "/fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(Contents(t + "/long-end"), "kept");
    for (const auto& entry : fs::directory_iterator(t)) EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// Each failure says which file it was writing, the end of the chain of links that was given, and
// why, in the system's words; a success names the file written and no reason.
TEST(File, ReplaceReportsTheFileItWroteAndWhyItCouldNot) {
    using Glimmerstack::FileReplaceResult;
    TempDir dir;
    const std::string t = dir.path();
    fs::create_directories(t + "/folder");
    dir.Write("plain", "x");
    dir.Write("locked", "kept");
    fs::permissions(t + "/locked", fs::perms(0444), fs::perm_options::replace);
    ASSERT_EQ(mkfifo((t + "/fifo").c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> links = {
        {"to-folder.ini", "folder"}, {"to-below-a-file.ini", "plain/f.ini"}, {"hop.ini", "to-below-a-file.ini"},
        {"to-fifo.ini", "fifo"},     {"to-locked.ini", "locked"},           {"to-new.ini", "new.ini"},
        {"loop-a", "loop-b"},        {"loop-b", "loop-a"},
    };
    for (const auto& [link, target] : links) fs::create_symlink(target, t + "/" + link);
    struct Case {
        std::string given;        // below the folder
        unsigned long sizeLimit;  // 0: none
        FileReplaceResult result;
        std::string target;  // below the folder
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"folder", 0, FileReplaceResult::CannotOpen, "folder", "Is a directory"},
        {"plain/f.ini", 0, FileReplaceResult::CannotOpen, "plain/f.ini", "Not a directory"},
        {"to-folder.ini", 0, FileReplaceResult::CannotOpen, "folder", "Is a directory"},
        {"loop-a", 0, FileReplaceResult::CannotOpen, "loop-a", "Too many levels of symbolic links"},
        {"to-below-a-file.ini", 0, FileReplaceResult::CannotOpen, "plain/f.ini", "Not a directory"},
        {"hop.ini", 0, FileReplaceResult::CannotOpen, "plain/f.ini", "Not a directory"},
        {"to-fifo.ini", 0, FileReplaceResult::CannotOpen, "fifo", "not a regular file"},
        {"to-locked.ini", 0, FileReplaceResult::ReadOnly, "locked", "read-only"},
        {"full.ini", 4096, FileReplaceResult::WriteFailed, "full.ini", "File too large"},
        {"to-new.ini", 0, FileReplaceResult::Replaced, "new.ini", ""},
    };
    const std::string big(64 * 1024, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Glimmerstack::FileReplaceReport report{"stale", "stale"};
        FileReplaceResult result = FileReplaceResult::Replaced;
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
            result = Glimmerstack::ReplaceFile(
                t + "/" + c.given,
                [&](std::ostream& os) { return static_cast<bool>(os.write(big.data(), std::streamsize(big.size()))); },
                &report);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(report.target.string(), t + "/" + c.target);
        EXPECT_EQ(report.reason, c.reason);
    }
}

// [SECTION] Checked reading

TEST(File, CheckFileToReadRefusesWhatIsNoRegularFileOrOverItsLimit) {
    using Glimmerstack::FileCheckStatus;
    TempDir tmp;
    const Glimmerstack::FileSizeLimit limit{4096, "a test file"};
    const std::string fifo = tmp.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(tmp.path() + "/dir");
    auto link = [&](const std::string& name, const std::string& target) {
        fs::create_symlink(target, tmp.path() + "/" + name);
        return tmp.path() + "/" + name;
    };
    struct Case {
        std::string path;
        FileCheckStatus status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {tmp.Write("empty", ""), FileCheckStatus::Ok, ""},
        {tmp.Write("at-limit", std::string(4096, 'x')), FileCheckStatus::Ok, ""},
        {tmp.Write("over", std::string(4097, 'x')), FileCheckStatus::TooLarge,
         tmp.path() + "/over is 4097 bytes, over the 4 KiB limit for a test file"},
        {tmp.WriteSparse("huge", std::uintmax_t{2} << 30), FileCheckStatus::TooLarge,
         tmp.path() + "/huge is 2147483648 bytes, over the 4 KiB limit for a test file"},
        {tmp.path() + "/dir", FileCheckStatus::NotRegular, tmp.path() + "/dir is a directory, not a file"},
        {fifo, FileCheckStatus::NotRegular, fifo + " is not a regular file"},
        {tmp.path() + "/none", FileCheckStatus::Missing, tmp.path() + "/none does not exist"},
        {tmp.path() + "/empty/below", FileCheckStatus::Missing, tmp.path() + "/empty/below does not exist"},
        // A link is the file it leads to; one that leads nowhere says where it leads, since the
        // link itself is there for the user to see.
        {link("to-empty", "empty"), FileCheckStatus::Ok, ""},
        {link("to-dir", tmp.path() + "/dir"), FileCheckStatus::NotRegular, tmp.path() + "/to-dir is a directory, not a file"},
        {link("to-fifo", "fifo"), FileCheckStatus::NotRegular, tmp.path() + "/to-fifo is not a regular file"},
        {link("dangling", "gone"), FileCheckStatus::Missing,
         tmp.path() + "/dangling is a symbolic link to " + tmp.path() + "/gone, which does not exist"},
        {link("chain", "dangling"), FileCheckStatus::Missing,
         tmp.path() + "/chain is a symbolic link to " + tmp.path() + "/gone, which does not exist"},
        {link("below-a-file", tmp.path() + "/empty/below"), FileCheckStatus::Missing,
         tmp.path() + "/below-a-file is a symbolic link to " + tmp.path() + "/empty/below, which does not exist"},
        {link("loop", "loop"), FileCheckStatus::Unreadable,
         "cannot read " + tmp.path() + "/loop: Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Glimmerstack::FileCheck check = Glimmerstack::CheckFileToRead(c.path, limit);
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.message, c.message);
        std::string bytes = "stale";
        const Glimmerstack::FileCheck read = Glimmerstack::ReadFileWithin(c.path, limit, bytes);
        EXPECT_EQ(read.Ok(), c.status == FileCheckStatus::Ok);
        EXPECT_EQ(read.message, c.message);
        if (c.status != FileCheckStatus::Ok) {
            EXPECT_TRUE(bytes.empty());
        }
    }
    Glimmerstack::FileBytes data;
    ASSERT_TRUE(Glimmerstack::ReadFileWithin(tmp.Write("bin", std::string("\0\1\2", 3)), limit, data).Ok());
    EXPECT_EQ(data, (Glimmerstack::FileBytes{0, 1, 2}));
}

TEST(File, ReadTextFileRefusesAFileOverItsLimitNamingFileAndLimit) {
    TempDir tmp;
    const std::string huge = tmp.WriteSparse("lit.frag", std::uintmax_t{2} << 30, "#version 450\n");
    std::string thrown;
    const std::string err = testsupport::CaptureStderr(
        [&] { thrown = testsupport::ThrownMessage([&] { ReadTextFile(huge.c_str()); }); });
    EXPECT_EQ(thrown, "ReadTextFile: too large: " + huge + " resolved=\"" + huge +
                          "\" (2147483648 bytes, over the 4 MiB limit for a text file)");
    EXPECT_EQ(err, "[WARN] " + thrown + "\n");
    const std::string small = tmp.Write("small.frag", "void main() {}\n");
    EXPECT_EQ(ReadTextFile(small.c_str()), "void main() {}\n");
    testsupport::CaptureStderr([&] { thrown = testsupport::ThrownMessage([&] { ReadTextFile(small.c_str(), {8, "a tiny file"}); }); });
    EXPECT_EQ(thrown, "ReadTextFile: too large: " + small + " resolved=\"" + small +
                          "\" (15 bytes, over the 8 bytes limit for a tiny file)");
}

TEST(File, ByteSizeTextUsesTheLargestWholeUnit) {
    const std::vector<std::pair<std::uintmax_t, std::string>> cases = {
        {0, "0 bytes"},          {300, "300 bytes"},       {1024, "1 KiB"},           {1536, "1536 bytes"},
        {4u << 20, "4 MiB"},     {std::uintmax_t{1} << 30, "1 GiB"}, {(1u << 20) + 1024, "1025 KiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Glimmerstack::ByteSizeText(bytes), text) << bytes;
}

TEST(File, ReadBoundedLineNeverHoldsMoreThanItsBound) {
    using Glimmerstack::LineRead;
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<LineRead, std::string>> reads;  // then End
    };
    const std::string four = "abcd";
    const std::vector<Case> cases = {
        {"plain lines", "a\nbb\n", {{LineRead::Line, "a"}, {LineRead::Line, "bb"}}},
        {"last line without line end", "a\nbb", {{LineRead::Line, "a"}, {LineRead::Line, "bb"}}},
        {"empty lines count", "\n\nx", {{LineRead::Line, ""}, {LineRead::Line, ""}, {LineRead::Line, "x"}}},
        {"exactly the bound", four + "\n" + four, {{LineRead::Line, four}, {LineRead::Line, four}}},
        {"one past the bound is skipped whole", "abcde\nok\n", {{LineRead::TooLong, ""}, {LineRead::Line, "ok"}}},
        {"a long last line", "ok\n" + std::string(100, 'z'), {{LineRead::Line, "ok"}, {LineRead::TooLong, ""}}},
        {"carriage return and zero bytes stay", std::string("a\0\r\n", 4), {{LineRead::Line, std::string("a\0\r", 3)}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        std::string line;
        for (const auto& [kind, text] : c.reads) {
            EXPECT_EQ(Glimmerstack::ReadBoundedLine(in, line, 4), kind);
            EXPECT_EQ(line, text);
        }
        EXPECT_EQ(Glimmerstack::ReadBoundedLine(in, line, 4), LineRead::End);
        EXPECT_EQ(Glimmerstack::ReadBoundedLine(in, line, 4), LineRead::End);
    }
}

// A new file is only ever put where nothing stands: not over a file or a link that was there
// before, nor over one that appeared while the new one was being written. Nothing is left beside.
TEST(File, CreateNewFileNeverReplacesWhatStandsAtThePath) {
    TempDir dir;
    const fs::path fresh = fs::path(dir.path()) / "fresh.txt";
    EXPECT_EQ(Glimmerstack::CreateNewFile(fresh, [](std::ostream& os) { return static_cast<bool>(os << "new"); }),
              Glimmerstack::FileCreateResult::Created);
    EXPECT_EQ(Contents(fresh.string()), "new");

    const fs::path link = fs::path(dir.path()) / "link.txt";
    fs::create_symlink(fs::path(dir.path()) / "nowhere.txt", link);
    const fs::path racing = fs::path(dir.path()) / "racing.txt";
    const struct {
        const char* name;
        fs::path file;
        std::function<void()> duringTheWrite;
    } cases[] = {
        {"an existing file", fresh, [] {}},
        {"a link to nothing", link, [] {}},
        {"a file written meanwhile", racing, [&] { std::ofstream(racing) << "the user's"; }},
    };
    for (const auto& c : cases) {
        const auto result = Glimmerstack::CreateNewFile(c.file, [&](std::ostream& os) {
            c.duringTheWrite();
            return static_cast<bool>(os << "identity");
        });
        EXPECT_EQ(result, Glimmerstack::FileCreateResult::AlreadyThere) << c.name;
        EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{}) << c.name;
    }
    EXPECT_EQ(Contents(fresh.string()), "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "nowhere.txt"));
    EXPECT_EQ(Contents(racing.string()), "the user's");

    const fs::path blocked = fs::path(dir.path()) / "fresh.txt" / "below.txt";
    EXPECT_EQ(Glimmerstack::CreateNewFile(blocked, [](std::ostream& os) { return static_cast<bool>(os << "x"); }),
              Glimmerstack::FileCreateResult::CannotOpen);
}

// [SECTION] Saves that hold

namespace {

using Glimmerstack::FileCreateResult;
using Glimmerstack::FileFlush;
using Glimmerstack::FileReplaceResult;
using testsupport::ScriptedFileSystem;

// What the file system under a save offers.
struct FileSystemKind {
    const char* name;
    bool unnamedFiles;
    bool noReplaceRename;
    bool hardLinks;

    void ApplyTo(ScriptedFileSystem& calls) const {
        calls.unnamedFiles = unnamedFiles;
        calls.noReplaceRename = noReplaceRename;
        calls.hardLinks = hardLinks;
    }
};

const FileSystemKind kUnnamedFiles{"unnamed temporaries", true, true, true};
const FileSystemKind kNamedFiles{"named temporaries", false, true, true};
// A virtual machine's shared folder: no unnamed files, no rename that refuses to replace, no links.
const FileSystemKind kSharedFolder{"no step that refuses to replace", false, false, false};

std::function<bool(std::ostream&)> Writing(const std::string& text) {
    return [text](std::ostream& os) { return static_cast<bool>(os << text); };
}

}  // namespace

// A save the disk did not take fails: a failed flush of the written file leaves the previous file
// byte for byte and no temporary, and says which step failed; so does a temporary the folder will
// not take, naming the folder. A failed folder flush comes after the new file is in place: the
// save still fails, saying so, unless the file system only cannot flush folders.
TEST(File, ASaveTheDiskDidNotTakeFailsAndSaysWhy) {
    const std::string previous(920, 'p');
    const std::string inPlace =
        "the new file is in place, but its folder cannot be flushed to disk, so it may not survive a crash: "
        "Input/output error";
    struct Case {
        const char* name;
        std::string failingCall;  // every call whose name starts with it fails
        int error;
        FileReplaceResult replaced;
        FileCreateResult created;
        std::string reason;  // '@' stands for the folder
        bool newFileInPlace;
    };
    const std::vector<Case> cases = {
        {"the file's flush fails", "sync file", EIO, FileReplaceResult::WriteFailed, FileCreateResult::WriteFailed,
         "cannot flush the written file to disk: Input/output error", false},
        {"the disk is full at the flush", "sync file", ENOSPC, FileReplaceResult::WriteFailed,
         FileCreateResult::WriteFailed, "cannot flush the written file to disk: No space left on device", false},
        {"the folder takes no new file", "create", EROFS, FileReplaceResult::CannotOpen, FileCreateResult::CannotOpen,
         "cannot create a temporary file in @: Read-only file system", false},
        {"the folder's flush fails", "sync folder", EIO, FileReplaceResult::WriteFailed, FileCreateResult::WriteFailed,
         inPlace, true},
        {"the folder cannot be flushed", "sync folder", EINVAL, FileReplaceResult::Replaced, FileCreateResult::Created,
         "", true},
    };
    for (const Case& c : cases) {
        for (const FileSystemKind& kind : {kUnnamedFiles, kNamedFiles}) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            TempDir dir;
            const std::string replaced = dir.Write("f.json", previous);
            const std::string created = dir.path() + "/g.json";
            std::string reason = c.reason;
            if (const std::size_t at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, dir.path());
            ScriptedFileSystem calls;
            kind.ApplyTo(calls);
            calls.onCall = [&](const std::string& call) { return call.starts_with(c.failingCall) ? c.error : 0; };

            Glimmerstack::FileReplaceReport report;
            EXPECT_EQ(Glimmerstack::ReplaceFile(replaced, Writing("new"), &report), c.replaced);
            EXPECT_EQ(report.reason, reason);
            EXPECT_EQ(Contents(replaced), c.newFileInPlace ? "new" : previous);
            EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"f.json"});

            std::string why = "stale";
            EXPECT_EQ(Glimmerstack::CreateNewFile(created, Writing("new"), &why), c.created);
            EXPECT_EQ(why, reason);
            EXPECT_EQ(Contents(created), c.newFileInPlace ? "new" : "");
            const std::vector<std::string> left = {"f.json", "g.json"};
            EXPECT_EQ(Listing(dir.path()), std::vector<std::string>(left.begin(), left.end() - !c.newFileInPlace));
        }
    }
}

// What is reported saved survives a crash: the written file reaches the disk before it is put in
// place, and the folder that names it after. A save from the frame loop waits for neither.
TEST(File, ASaveFlushesTheFileBeforeItIsPutInPlaceAndTheFolderAfter) {
    struct Case {
        const char* name;
        bool create;  // CreateNewFile; else ReplaceFile over an existing file
        FileSystemKind kind;
        FileFlush flush;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"replace", false, kUnnamedFiles, FileFlush::ToDisk,
         {"create unnamed", "sync file", "link", "rename", "sync folder"}},
        {"replace", false, kNamedFiles, FileFlush::ToDisk,
         {"create unnamed", "create temporary", "sync file", "rename", "sync folder"}},
        {"replace from the frame loop", false, kUnnamedFiles, FileFlush::Skip, {"create unnamed", "link", "rename"}},
        {"replace from the frame loop", false, kNamedFiles, FileFlush::Skip,
         {"create unnamed", "create temporary", "rename"}},
        {"create", true, kUnnamedFiles, FileFlush::ToDisk, {"create unnamed", "sync file", "link", "sync folder"}},
        {"create", true, kNamedFiles, FileFlush::ToDisk,
         {"create unnamed", "create temporary", "sync file", "rename no-replace", "sync folder"}},
        {"create", true, {"no rename that refuses to replace", false, false, true}, FileFlush::ToDisk,
         {"create unnamed", "create temporary", "sync file", "rename no-replace", "link", "sync folder"}},
        {"create", true, kSharedFolder, FileFlush::ToDisk,
         {"create unnamed", "create temporary", "sync file", "rename no-replace", "link", "create file", "sync file",
          "sync folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.kind.name);
        TempDir dir;
        const std::string file = dir.path() + "/f.json";
        if (!c.create) dir.Write("f.json", "old");
        ScriptedFileSystem calls;
        c.kind.ApplyTo(calls);
        if (c.create) {
            EXPECT_EQ(Glimmerstack::CreateNewFile(file, Writing("new")), FileCreateResult::Created);
        } else {
            EXPECT_EQ(Glimmerstack::ReplaceFile(file, Writing("new"), nullptr, c.flush), FileReplaceResult::Replaced);
        }
        EXPECT_EQ(calls.calls, c.calls);
        EXPECT_EQ(Contents(file), "new");
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"f.json"});
    }
}

// Two writers of one file (two copies of the game started in one folder, two saves of one layout)
// each write a temporary of their own. While one is paused, half way through its text or just
// before its file is put in place, the other saves in full without touching the paused one's
// temporary; then the first goes on. Both saves hold: a replaced file is the last writer's whole
// text, a new file is whole and made once, the other finding it there. Nothing else is left.
TEST(File, TwoWritersOfOneFileNeverShareATemporary) {
    const std::string first(100 * 1024, '1');
    const std::string second(70 * 1024, '2');
    for (const bool create : {false, true}) {
        for (const FileSystemKind& kind : {kUnnamedFiles, kNamedFiles, kSharedFolder}) {
            for (const bool halfWay : {true, false}) {
                SCOPED_TRACE(std::string(create ? "create, " : "replace, ") + kind.name +
                             (halfWay ? ", paused half way" : ", paused before it is put in place"));
                TempDir dir;
                const std::string file = dir.path() + "/f.json";
                if (!create) dir.Write("f.json", "previous");
                ScriptedFileSystem calls;
                kind.ApplyTo(calls);
                const auto save = [&](const std::function<bool(std::ostream&)>& body) {
                    return create ? Glimmerstack::CreateNewFile(file, body) == FileCreateResult::Created
                                  : Glimmerstack::ReplaceFile(file, body) == FileReplaceResult::Replaced;
                };
                std::optional<bool> secondSaved;
                std::vector<std::string> whileSecondRan;
                bool secondStarted = false;
                const auto runSecond = [&] {
                    secondStarted = true;
                    secondSaved = save(Writing(second));
                    whileSecondRan = Temporaries(dir.path());
                };
                if (!halfWay) {
                    calls.onCall = [&](const std::string& call) {
                        if (!secondStarted && (call == "link" || call.starts_with("rename"))) runSecond();
                        return 0;
                    };
                }
                const bool firstSaved = save([&](std::ostream& os) {
                    os.write(first.data(), std::streamsize(first.size() / 2));
                    if (halfWay) runSecond();
                    return static_cast<bool>(os.write(first.data() + first.size() / 2,
                                                      std::streamsize(first.size() - first.size() / 2)));
                });
                ASSERT_TRUE(secondSaved.has_value());
                EXPECT_TRUE(*secondSaved);
                // The paused writer's temporary, when it has a name, was still there.
                EXPECT_EQ(whileSecondRan.size(), kind.unnamedFiles ? 0u : 1u);
                EXPECT_EQ(firstSaved, !create);  // a new file is there for the first when it goes on
                EXPECT_TRUE(Holds(file, create ? second : first));
                EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"f.json"});
            }
        }
    }
}

namespace {

// Ends the process it runs in at once, as a crash or a kill would.
[[noreturn]] void Die() {
    std::raise(SIGKILL);
    std::abort();
}

// Runs `save` in a child process and waits for it; true when the child was killed.
bool KilledInAChild(const std::function<void()>& save, pid_t& child) {
    child = ::fork();
    if (child == 0) {
        save();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// How far past now a clock must run for every file made now to have stood unchanged long
// enough to count as a leftover.
constexpr std::time_t kLater = 11 * 60;

// The id of a process that has ended: as a writer in another pid namespace, or on another machine,
// looks from here.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Holds an exclusive lock on `path` for as long as it is kept, as a writer at work holds one on its
// temporary whatever pid namespace or machine it runs in.
Glimmerstack::FileDescriptor LockedAsAWriterAtWork(const std::string& path) {
    Glimmerstack::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_EQ(::flock(fd.Get(), LOCK_EX | LOCK_NB), 0) << path;
    return fd;
}

}  // namespace

// A writer killed mid-save leaves at most a named temporary. While it is fresh it stays: it may as
// well be the temporary of a writer this process cannot see at work. Once it has stood unchanged
// for the quiet time with nobody holding its lock, the next save beside the same file that names
// a temporary removes it, so that leftovers never pile up however many writers are killed.
TEST(File, LeftoversOfKilledWritersStayWhileFreshAndGoOnceNothingHoldsThem) {
    TempDir dir;
    const std::string file = dir.Write("f.json", "previous");
    const std::string created = dir.path() + "/new.json";
    struct Kill {
        const char* name;
        bool create;  // CreateNewFile of new.json; else ReplaceFile of f.json
        FileSystemKind kind;
        std::string at;  // "body", or the call before which the writer dies
        bool leavesOne;
    };
    const std::vector<Kill> kills = {
        {"half way, unnamed", false, kUnnamedFiles, "body", false},
        {"half way, named", false, kNamedFiles, "body", true},
        {"between naming and renaming", false, kUnnamedFiles, "rename", true},
        {"half way through a new file", true, kSharedFolder, "body", true},
        {"before a new file is put in place", true, kSharedFolder, "rename no-replace", true},
    };
    std::vector<std::string> left = {"f.json"};
    pid_t dead = 0;
    for (int round = 0; round < 2; ++round) {
        for (const Kill& kill : kills) {
            SCOPED_TRACE(kill.name);
            ASSERT_TRUE(KilledInAChild(
                [&] {
                    ScriptedFileSystem calls;
                    kill.kind.ApplyTo(calls);
                    calls.onCall = [&](const std::string& call) {
                        if (call == kill.at) Die();
                        return 0;
                    };
                    const auto body = [&](std::ostream& os) {
                        os << "half" << std::flush;
                        if (kill.at == "body") Die();
                        return static_cast<bool>(os << " and the rest");
                    };
                    if (kill.create) {
                        Glimmerstack::CreateNewFile(created, body);
                    } else {
                        Glimmerstack::ReplaceFile(file, body);
                    }
                },
                dead));
            if (kill.leavesOne)
                left.push_back((kill.create ? "new.json." : "f.json.") + std::to_string(dead) + ".0.tmp");
            std::sort(left.begin(), left.end());
            ASSERT_EQ(Listing(dir.path()), left);
        }
    }
    ASSERT_EQ(Contents(file), "previous");
    ASSERT_EQ(left.size(), 9u);
    for (const std::time_t ahead : {std::time_t{0}, kLater}) {
        SCOPED_TRACE(ahead == 0 ? "fresh" : "unchanged for the quiet time");
        ScriptedFileSystem calls;
        kNamedFiles.ApplyTo(calls);
        calls.clockAheadSeconds = ahead;
        ASSERT_EQ(Glimmerstack::ReplaceFile(file, Writing("saved")), FileReplaceResult::Replaced);
        ASSERT_EQ(Glimmerstack::CreateNewFile(created, Writing("new")), ahead == 0 ? FileCreateResult::Created
                                                                                   : FileCreateResult::AlreadyThere);
        if (ahead == 0) {
            left.push_back("new.json");
            std::sort(left.begin(), left.end());
            EXPECT_EQ(Listing(dir.path()), left);
        }
    }
    // The new file is there, so the create above named no temporary: a save of it clears its own.
    ScriptedFileSystem later;
    later.clockAheadSeconds = kLater;
    ASSERT_EQ(Glimmerstack::ReplaceFile(created, Writing("newer")), FileReplaceResult::Replaced);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"f.json", "new.json"}));
    EXPECT_EQ(Contents(file), "saved");
}

// Even an old leftover stays while anything says its writer may be at work: its lock is held, by a
// writer in whatever pid namespace or on whatever machine; or, where the file system offers no
// locks, its process runs here. What is no temporary of the file's writers always stays.
TEST(File, ALeftoverStaysWhileItsWriterMayBeAtWork) {
    const std::string ended = std::to_string(EndedProcessId());
    struct Leftover {
        std::string name;
        bool folder;
        bool locked;  // by a writer at work
        bool staysWithLocks;
        bool staysWithoutLocks;
    };
    const std::vector<Leftover> leftovers = {
        {"f.json." + ended + ".0.tmp", false, true, true, false},
        {"f.json." + ended + ".1.tmp", false, false, false, false},
        {"f.json.1.2.tmp", false, false, false, true},  // process 1 runs as long as the system does
        {"other.json." + ended + ".0.tmp", false, false, true, true},
        {"f.json." + ended + ".5.tmp", true, false, true, true},
        {"f.json.x.0.tmp", false, false, true, true},
    };
    for (const bool locks : {true, false}) {
        for (const FileSystemKind& kind : {kUnnamedFiles, kNamedFiles}) {
            SCOPED_TRACE(std::string(locks ? "locks offered, " : "no locks, ") + kind.name);
            TempDir dir;
            dir.Write("f.json", "previous");
            std::vector<Glimmerstack::FileDescriptor> held;
            std::vector<std::string> expected = {"f.json"};
            for (const Leftover& leftover : leftovers) {
                const std::string path = dir.path() + "/" + leftover.name;
                if (leftover.folder) {
                    fs::create_directory(path);
                } else {
                    dir.Write(leftover.name, "a leftover");
                }
                if (leftover.locked) held.push_back(LockedAsAWriterAtWork(path));
                if (locks ? leftover.staysWithLocks : leftover.staysWithoutLocks) expected.push_back(leftover.name);
            }
            std::sort(expected.begin(), expected.end());
            ScriptedFileSystem calls;
            kind.ApplyTo(calls);
            calls.locks = locks;
            calls.clockAheadSeconds = kLater;
            ASSERT_EQ(Glimmerstack::ReplaceFile(dir.path() + "/f.json", Writing("saved")), FileReplaceResult::Replaced);
            EXPECT_EQ(Listing(dir.path()), expected);
            if (locks) {
                EXPECT_EQ(Contents(dir.path() + "/" + leftovers[0].name), "a leftover");
            }
        }
    }
}

// Two copies of the game saving one file, one in a sandbox of its own (another pid namespace, whose
// process ids mean nothing here) or on another machine sharing the folder: the one that saves
// while the other is half way through, or about to put its file in place, leaves the other's
// temporary alone, even with a clock that makes it look old. Both saves hold.
TEST(File, ATemporaryOfAWriterThisProcessCannotSeeIsLeftAlone) {
    const pid_t unseen = EndedProcessId();
    const std::string first(100 * 1024, '1');
    struct Case {
        const char* name;
        FileSystemKind kind;
        bool halfWay;  // else just before the rename
    };
    const std::vector<Case> cases = {
        {"named, half way", kNamedFiles, true},
        {"named, before the rename", kNamedFiles, false},
        {"unnamed, named before the rename", kUnnamedFiles, false},
    };
    for (const Case& c : cases) {
        for (const std::time_t ahead : {std::time_t{0}, kLater}) {
            SCOPED_TRACE(std::string(c.name) + (ahead == 0 ? "" : ", the other's clock ahead"));
            TempDir dir;
            const std::string file = dir.Write("f.json", "previous");
            ScriptedFileSystem calls;
            c.kind.ApplyTo(calls);
            calls.processId = unseen;
            std::optional<FileReplaceResult> secondSaved;
            std::vector<std::string> whileSecondRan;
            const auto runSecond = [&] {
                ScriptedFileSystem second;
                c.kind.ApplyTo(second);
                second.clockAheadSeconds = ahead;
                secondSaved = Glimmerstack::ReplaceFile(file, Writing("second"));
                whileSecondRan = Temporaries(dir.path());
            };
            calls.onCall = [&](const std::string& call) {
                if (!c.halfWay && call == "rename" && !secondSaved) runSecond();
                return 0;
            };
            Glimmerstack::FileReplaceReport report;
            const FileReplaceResult firstSaved = Glimmerstack::ReplaceFile(
                file,
                [&](std::ostream& os) {
                    os.write(first.data(), std::streamsize(first.size() / 2));
                    if (c.halfWay) runSecond();
                    return static_cast<bool>(os.write(first.data(), std::streamsize(first.size() / 2)));
                },
                &report);
            ASSERT_TRUE(secondSaved.has_value());
            EXPECT_EQ(*secondSaved, FileReplaceResult::Replaced);
            EXPECT_EQ(whileSecondRan, std::vector<std::string>{"f.json." + std::to_string(unseen) + ".0.tmp"});
            EXPECT_EQ(firstSaved, FileReplaceResult::Replaced) << report.reason;
            EXPECT_TRUE(Holds(file, first));
            EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"f.json"});
        }
    }
}

// A copy of the game in a sandbox is always the same process, one that runs: the leftovers of its
// killed saves carry its own id. However many there are, its saves find a name; once they have
// stood unchanged and unlocked, they go.
TEST(File, TheNamesOfTemporariesNeverRunOut) {
    for (const FileSystemKind& kind : {kUnnamedFiles, kNamedFiles}) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const std::string file = dir.Write("f.json", "previous");
        const std::string created = dir.path() + "/new.json";
        std::vector<std::string> expected = {"f.json", "new.json"};
        for (int n = 0; n < 70; ++n) {
            for (const char* name : {"f.json", "new.json"}) {
                expected.push_back(std::string(name) + ".1." + std::to_string(n) + ".tmp");
                dir.Write(expected.back(), "killed half way");
            }
        }
        std::sort(expected.begin(), expected.end());
        ScriptedFileSystem calls;
        kind.ApplyTo(calls);
        calls.processId = 1;
        for (int save = 0; save < 3; ++save) {
            Glimmerstack::FileReplaceReport report;
            ASSERT_EQ(Glimmerstack::ReplaceFile(file, Writing("save " + std::to_string(save)), &report),
                      FileReplaceResult::Replaced)
                << report.reason;
        }
        std::string why;
        ASSERT_EQ(Glimmerstack::CreateNewFile(created, Writing("new"), &why), FileCreateResult::Created) << why;
        EXPECT_EQ(Listing(dir.path()), expected);
        EXPECT_EQ(Contents(file), "save 2");

        calls.clockAheadSeconds = kLater;
        ASSERT_EQ(Glimmerstack::ReplaceFile(file, Writing("later")), FileReplaceResult::Replaced);
        ASSERT_EQ(Glimmerstack::ReplaceFile(created, Writing("later")), FileReplaceResult::Replaced);
        EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"f.json", "new.json"}));
    }
}

// Every name the file system takes saves, however little room it leaves for a temporary's name:
// the temporary is named after as much of it as fits, cut between two characters.
TEST(File, EveryNameTheFileSystemTakesSaves) {
    std::string e250;
    std::string euro255;
    for (int i = 0; i < 125; ++i) e250 += "\xC3\xA9";     // é
    for (int i = 0; i < 85; ++i) euro255 += "\xE2\x82\xAC";  // €
    const std::vector<std::string> names = {std::string(244, 'n'), std::string(250, 'n'), std::string(255, 'n'),
                                            e250, euro255};
    for (const std::string& name : names) {
        for (const bool create : {false, true}) {
            for (const FileSystemKind& kind : {kUnnamedFiles, kNamedFiles}) {
                SCOPED_TRACE(std::to_string(name.size()) + " bytes from \"" + name.substr(0, 3) + "\", " + kind.name +
                             (create ? ", create" : ", replace"));
                TempDir dir;
                const std::string file = dir.path() + "/" + name;
                if (!create) dir.Write(name, "previous");
                ScriptedFileSystem calls;
                kind.ApplyTo(calls);
                std::vector<std::string> temporaries;
                calls.onCall = [&](const std::string& call) {
                    if (call.starts_with("rename")) temporaries = Temporaries(dir.path());
                    return 0;
                };
                std::string why;
                Glimmerstack::FileReplaceReport report;
                if (create) {
                    EXPECT_EQ(Glimmerstack::CreateNewFile(file, Writing("new"), &why), FileCreateResult::Created) << why;
                } else {
                    EXPECT_EQ(Glimmerstack::ReplaceFile(file, Writing("new"), &report), FileReplaceResult::Replaced)
                        << report.reason;
                }
                EXPECT_EQ(Contents(file), "new");
                EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{name});
                EXPECT_EQ(temporaries.size(), create && kind.unnamedFiles ? 0u : 1u);
                for (const std::string& temporary : temporaries) {
                    const std::size_t stem = temporary.find("." + std::to_string(::getpid()) + ".");
                    ASSERT_NE(stem, std::string::npos) << temporary;
                    EXPECT_LE(temporary.size(), 255u);
                    EXPECT_EQ(temporary.substr(0, stem), name.substr(0, stem));
                    EXPECT_TRUE(stem == name.size() || (static_cast<unsigned char>(name[stem]) & 0xC0) != 0x80)
                        << "cut inside a character at byte " << stem;
                }
            }
        }
    }
}

// Where unnamed temporaries are offered but the system refuses to link one into its folder (a file
// system, a sandbox or a security module that will not), the save goes on with a named copy of it,
// with the replaced file's mode and flushed as the unnamed one was, as where no unnamed ones are
// offered at all.
TEST(File, ANamingStepTheSystemRefusesFallsBackToANamedTemporary) {
    struct Case {
        const char* name;
        bool create;
        FileFlush flush;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"replace", false, FileFlush::ToDisk,
         {"create unnamed", "sync file", "link", "create temporary", "sync file", "rename", "sync folder"}},
        {"replace from the frame loop", false, FileFlush::Skip, {"create unnamed", "link", "create temporary", "rename"}},
        {"create", true, FileFlush::ToDisk,
         {"create unnamed", "sync file", "link", "create temporary", "sync file", "rename no-replace", "sync folder"}},
    };
    for (const int refusal : {EPERM, EOPNOTSUPP, EACCES}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(refusal));
            TempDir dir;
            const std::string file = dir.path() + "/f.json";
            if (!c.create) {
                dir.Write("f.json", "previous");
                fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
            }
            ScriptedFileSystem calls;
            bool refused = false;
            calls.onCall = [&](const std::string& call) {
                if (call != "link" || refused) return 0;
                refused = true;
                return refusal;
            };
            if (c.create) {
                std::string why;
                EXPECT_EQ(Glimmerstack::CreateNewFile(file, Writing("new"), &why), FileCreateResult::Created) << why;
            } else {
                Glimmerstack::FileReplaceReport report;
                EXPECT_EQ(Glimmerstack::ReplaceFile(file, Writing("new"), &report, c.flush), FileReplaceResult::Replaced)
                    << report.reason;
                EXPECT_EQ(ModeOf(file), fs::perms(0640));
            }
            EXPECT_EQ(calls.calls, c.calls);
            EXPECT_EQ(Contents(file), "new");
            EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"f.json"});
        }
    }
    // A copy the disk does not take fails the save as the temporary would have, and goes.
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "create, the copy's flush fails" : "replace, the copy's flush fails");
        TempDir dir;
        const std::string file = dir.path() + "/f.json";
        if (!create) dir.Write("f.json", "previous");
        ScriptedFileSystem calls;
        int links = 0;
        int syncs = 0;
        calls.onCall = [&](const std::string& call) {
            if (call == "link" && links++ == 0) return EPERM;
            return call == "sync file" && ++syncs == 2 ? EIO : 0;
        };
        std::string why;
        Glimmerstack::FileReplaceReport report;
        if (create) {
            EXPECT_EQ(Glimmerstack::CreateNewFile(file, Writing("new"), &why), FileCreateResult::WriteFailed);
        } else {
            EXPECT_EQ(Glimmerstack::ReplaceFile(file, Writing("new"), &report), FileReplaceResult::WriteFailed);
            why = report.reason;
        }
        EXPECT_EQ(why, "cannot flush the written file to disk: Input/output error");
        EXPECT_EQ(Listing(dir.path()), create ? std::vector<std::string>{} : std::vector<std::string>{"f.json"});
        if (!create) {
            EXPECT_EQ(Contents(file), "previous");
        }
    }
}

namespace {

// Whether this process may give a file to another user: root, or a process with that capability.
bool MayGiveFilesAway() {
    TempDir dir;
    const std::string probe = dir.Write("probe", "");
    return ::chown(probe.c_str(), ::geteuid() + 4321, ::getegid() + 4321) == 0;
}

}  // namespace

// A user's file saved by a process that runs as root (the game started through sudo) stays the
// user's: the new file takes the replaced one's owner and group, before it is put in place, and a
// failure to give them is a failed save that leaves the old file as it was. A process that may not
// give a file away keeps it as its own, giving the group where it may.
TEST(FileAsRoot, ASaveKeepsTheOwnerAndGroupOfTheFileItReplaces) {
    if (!MayGiveFilesAway()) GTEST_SKIP() << "this process may not change a file's owner (it needs root)";
    const uid_t user = ::geteuid() + 4321;
    const gid_t group = ::getegid() + 4322;
    const std::string previous = "the user's bindings";
    const std::string why = "cannot give the new file the owner and group of the file it replaces: ";
    struct Case {
        const char* name;
        FileSystemKind kind;
        std::vector<int> ownerChanges;  // what each change of owner answers in turn; none: the system
        bool refuseNaming;              // the first link, naming the unnamed temporary
        bool throughALink;
        FileReplaceResult expected;
        uid_t owner;
        gid_t ownerGroup;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"unnamed temporaries", kUnnamedFiles, {}, false, false, FileReplaceResult::Replaced, user, group, ""},
        {"named temporaries", kNamedFiles, {}, false, false, FileReplaceResult::Replaced, user, group, ""},
        {"naming refused", kUnnamedFiles, {}, true, false, FileReplaceResult::Replaced, user, group, ""},
        {"saved through a link", kUnnamedFiles, {}, false, true, FileReplaceResult::Replaced, user, group, ""},
        {"the change fails", kUnnamedFiles, {EIO}, false, false, FileReplaceResult::WriteFailed, user, group,
         why + "Input/output error"},
        {"the user's quota is full", kNamedFiles, {EDQUOT}, false, false, FileReplaceResult::WriteFailed, user,
         group, why + "Disk quota exceeded"},
        {"may give neither", kUnnamedFiles, {EPERM, EPERM}, false, false, FileReplaceResult::Replaced, ::geteuid(),
         ::getegid(), ""},
        {"may give the group only", kNamedFiles, {EPERM, 0}, false, false, FileReplaceResult::Replaced, ::geteuid(),
         group, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.Write("bindings.json", previous);
        ASSERT_EQ(::chown(file.c_str(), user, group), 0);
        fs::permissions(file, fs::perms(0600), fs::perm_options::replace);
        std::string saved = file;
        if (c.throughALink) {
            saved = dir.path() + "/link.json";
            fs::create_symlink(file, saved);
        }
        ScriptedFileSystem calls;
        c.kind.ApplyTo(calls);
        std::size_t changes = 0;
        bool named = false;
        calls.onCall = [&](const std::string& call) {
            if (call == "set owner" && changes < c.ownerChanges.size()) return c.ownerChanges[changes++];
            if (call == "link" && c.refuseNaming && !named) return named = true, EPERM;
            return 0;
        };
        Glimmerstack::FileReplaceReport report;
        EXPECT_EQ(Glimmerstack::ReplaceFile(saved, Writing("new"), &report), c.expected);
        EXPECT_EQ(report.reason, c.reason);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.ownerGroup);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(Contents(file), c.expected == FileReplaceResult::Replaced ? "new" : previous);
        EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(fs::is_symlink(saved), c.throughALink);
    }
}

namespace {

// A group besides its own that this process may give a file: any for root; for a user, one of the
// groups they belong to; none when they belong to no other.
std::optional<gid_t> AnotherGroupThisProcessMayGive() {
    if (MayGiveFilesAway()) return ::getegid() + 4322;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (const gid_t g : groups) {
        if (g != ::getegid()) return g;
    }
    return std::nullopt;
}

}  // namespace

// A file shared with a group (a team's folder) stays in that group whoever saves it, although the
// new file starts in the group of the process that makes it: a user gives a group they belong to,
// root any.
TEST(File, ASaveKeepsTheGroupTheFileIsSharedWith) {
    const std::optional<gid_t> shared = AnotherGroupThisProcessMayGive();
    if (!shared) GTEST_SKIP() << "this user belongs to no group besides their own, so no file of theirs is in another";
    for (const FileSystemKind& kind : {kUnnamedFiles, kNamedFiles}) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const std::string file = dir.Write("bindings.json", "the team's bindings");
        ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), *shared), 0);
        fs::permissions(file, fs::perms(0660), fs::perm_options::replace);
        ScriptedFileSystem calls;
        kind.ApplyTo(calls);
        EXPECT_EQ(Glimmerstack::ReplaceFile(file, Writing("new")), FileReplaceResult::Replaced);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_gid, *shared);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(Contents(file), "new");
        EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    }
}

// On a file system with no step that refuses to replace (a virtual machine's shared folder answers
// a rename that refuses to replace with EINVAL and a hard link with EPERM, and has no unnamed
// files), a new file is still made, by an exclusive create, and still never over what appeared
// meanwhile. A copy that fails is taken away again, but only while it is the one made here.
TEST(File, CreateNewFileWithNoStepThatRefusesToReplaceCreatesExclusively) {
    std::string text;
    for (int row = 0; text.size() < 200 * 1024; ++row) text += std::to_string(row) + " 0.5 0.25 0.125\n";
    TempDir dir;
    const std::string outside = dir.path() + "/outside.txt";
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> duringTheWrite;
        std::function<void(const std::string& file)> atTheCopysFlush;  // which then fails
        FileCreateResult expected;
        std::string after;  // at the path; "" for nothing
    };
    const auto writeOver = [](const std::string& file) {
        std::ofstream(file + ".theirs") << "theirs";
        fs::rename(file + ".theirs", file);
    };
    const std::vector<Case> cases = {
        {"nothing there", {}, {}, FileCreateResult::Created, text},
        {"a file written meanwhile", [](const std::string& file) { std::ofstream(file) << "the user's"; }, {},
         FileCreateResult::AlreadyThere, "the user's"},
        {"a link to nothing made meanwhile", [&](const std::string& file) { fs::create_symlink(outside, file); }, {},
         FileCreateResult::AlreadyThere, ""},
        {"the copy's flush fails", {}, [](const std::string&) {}, FileCreateResult::WriteFailed, ""},
        {"the copy's flush fails after another writer put a file there", {}, writeOver, FileCreateResult::WriteFailed,
         "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path() + "/" + c.name + ".cube";
        ScriptedFileSystem calls;
        kSharedFolder.ApplyTo(calls);
        int syncs = 0;
        calls.onCall = [&](const std::string& call) {
            if (call != "sync file" || ++syncs != 2 || !c.atTheCopysFlush) return 0;
            c.atTheCopysFlush(file);
            return EIO;
        };
        const auto result = Glimmerstack::CreateNewFile(file, [&](std::ostream& os) {
            if (c.duringTheWrite) c.duringTheWrite(file);
            return static_cast<bool>(os << text);
        });
        EXPECT_EQ(result, c.expected);
        // Each got as far as the exclusive create: what stood there appeared during the write.
        EXPECT_NE(std::find(calls.calls.begin(), calls.calls.end(), "create file"), calls.calls.end());
        EXPECT_TRUE(Holds(file, c.after));
        EXPECT_EQ(Temporaries(dir.path()), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/a link to nothing made meanwhile.cube"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    EXPECT_FALSE(fs::exists(dir.path() + "/the copy's flush fails.cube"));
}
