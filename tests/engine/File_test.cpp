#include "engine/File.h"
#include "engine/FileLimits.h"

#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include <sys/stat.h>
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

}  // namespace

TEST(File, ReplaceFileSwapsInTheNewBytesAndLeavesNoTemporary) {
    TempDir dir;
    const std::string target = dir.Write("bindings.json", "old text");
    const auto result = Glimmerstack::ReplaceFile(target, [](std::ostream& os) { return static_cast<bool>(os << "new"); });
    EXPECT_EQ(result, Glimmerstack::FileReplaceResult::Replaced);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_FALSE(fs::exists(target + ".tmp"));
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
        {"directory where the temporary goes", "f.json.tmp", 0, true, FileReplaceResult::CannotOpen},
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
            EXPECT_FALSE(fs::exists(target + ".tmp"));
        } else {
            EXPECT_EQ(Contents(target), previous);
            // A temporary we wrote is removed; a directory in its place is not ours to remove.
            EXPECT_EQ(fs::exists(target + ".tmp"), !c.blockingDirectory.empty());
        }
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

}  // namespace

// Tests run as root, whom the OS lets write any file: the refusal must come from the mode bits.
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
        EXPECT_EQ(Contents(target), refused ? previous : "new");
        EXPECT_EQ(ModeOf(target), c.before ? *c.before : DefaultNewFileMode());
        EXPECT_FALSE(fs::exists(target + ".tmp"));
    }
}

// An interrupted save leaves "<file>.tmp" behind; the next save clears it, whatever stands there.
TEST(File, ReplaceClearsWhatAnInterruptedSaveLeftBeside) {
    using Glimmerstack::FileReplaceResult;
    TempDir dir;
    const std::string outside = dir.Write("outside.txt", "not ours");
    struct Case {
        const char* name;
        bool targetReadOnly;
        bool leftoverIsLink;  // to outside.txt; otherwise a private regular file
        FileReplaceResult expected;
    };
    const std::vector<Case> cases = {
        {"leftover file, new target", false, false, FileReplaceResult::Replaced},
        {"leftover file, read-only target", true, false, FileReplaceResult::ReadOnly},
        {"leftover link, new target", false, true, FileReplaceResult::Replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.path() + "/" + c.name + ".json";
        if (c.targetReadOnly) {
            dir.Write(std::string(c.name) + ".json", "kept");
            fs::permissions(target, fs::perms(0444), fs::perm_options::replace);
        }
        if (c.leftoverIsLink) {
            fs::create_symlink(outside, target + ".tmp");
        } else {
            dir.Write(std::string(c.name) + ".json.tmp", "half a save");
            fs::permissions(target + ".tmp", fs::perms(0600), fs::perm_options::replace);
        }
        EXPECT_EQ(Glimmerstack::ReplaceFile(target, [](std::ostream& os) { return static_cast<bool>(os << "new"); }),
                  c.expected);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target + ".tmp")));
        EXPECT_EQ(Contents(outside), "not ours");
        if (c.targetReadOnly) {
            EXPECT_EQ(Contents(target), "kept");
        } else {
            EXPECT_EQ(Contents(target), "new");
            EXPECT_EQ(ModeOf(target), DefaultNewFileMode());  // not the leftover's 0600
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        }
    }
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
            EXPECT_FALSE(fs::exists(fs::symlink_status(t + "/" + link + ".tmp"))) << link;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
        EXPECT_EQ(Contents(c.target), "new");
        EXPECT_EQ(ModeOf(c.target), c.targetExists ? fs::perms(0640) : DefaultNewFileMode());
        EXPECT_FALSE(fs::exists(c.target + ".tmp"));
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
        EXPECT_FALSE(fs::exists(c.file.string() + ".tmp")) << c.name;
    }
    EXPECT_EQ(Contents(fresh.string()), "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "nowhere.txt"));
    EXPECT_EQ(Contents(racing.string()), "the user's");

    const fs::path blocked = fs::path(dir.path()) / "fresh.txt" / "below.txt";
    EXPECT_EQ(Glimmerstack::CreateNewFile(blocked, [](std::ostream& os) { return static_cast<bool>(os << "x"); }),
              Glimmerstack::FileCreateResult::CannotOpen);
}
