// Where the LUT pass finds its file and how it tells that the file changed: the search runs
// until a file is found and never again for that path; a look is then one status query of the
// kept file, and any change of the file itself shows, not only a new modification time.

#include "engine/postprocessing/LutFileWatch.h"

#include "engine/File.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using Glimmerstack::RuntimePathResolutionCount;
using Glimmerstack::postprocessing::FoundLutFiles;
using Glimmerstack::postprocessing::LutCreateRetry;
using Glimmerstack::postprocessing::LutFileWatch;
using testsupport::ScopedWorkingDirectory;
using testsupport::TempDir;

namespace {

// Searches made while `fn` runs.
template <typename Fn>
std::uint64_t SearchesDuring(Fn&& fn) {
    const std::uint64_t before = RuntimePathResolutionCount();
    fn();
    return RuntimePathResolutionCount() - before;
}

}  // namespace

TEST(LutFileWatch, KeepsTheFileItFoundAndSeesItsTimeWithoutSearchingAgain) {
    TempDir dir;
    const fs::path file = dir.Write("luts/grade.cube", "LUT_3D_SIZE 2\n");
    const ScopedWorkingDirectory cwd(dir.path());
    LutFileWatch watch;

    LutFileWatch::Stamp look;
    EXPECT_EQ(SearchesDuring([&] { look = watch.Check("luts/grade.cube"); }), 1u);
    EXPECT_TRUE(look.exists);
    EXPECT_TRUE(watch.Found());
    EXPECT_EQ(watch.File(), file);
    EXPECT_EQ(look.writeTime, fs::last_write_time(file));

    // A new modification time shows at the next check, still without a search.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_EQ(SearchesDuring([&] {
                  for (int frame = 0; frame < 3; ++frame) look = watch.Check("luts/grade.cube");
              }),
              0u);
    EXPECT_TRUE(look.exists);
    EXPECT_EQ(look.writeTime, fs::last_write_time(file));
    EXPECT_EQ(watch.File(), file);
}

// Editors save by renaming the old file away or removing it first: a file found once is followed
// where it was found, gone or not, and another file the search would find instead is never taken.
TEST(LutFileWatch, AFileFoundOnceIsKeptWhileItIsMissingAndNothingElseIsFound) {
    TempDir dir;
    const fs::path kept = dir.Write("game/luts/grade.cube", "x");
    const ScopedWorkingDirectory cwd(dir.path());
    LutFileWatch watch;
    ASSERT_TRUE(watch.Check("luts/grade.cube").exists);
    ASSERT_EQ(watch.File(), kept);

    fs::rename(kept, kept.string() + "~");
    dir.Write("luts/grade.cube", "found first by a search");
    LutFileWatch::Stamp look;
    EXPECT_EQ(SearchesDuring([&] {
                  for (int frame = 0; frame < 3; ++frame) look = watch.Check("luts/grade.cube");
              }),
              0u);
    EXPECT_FALSE(look.exists);
    EXPECT_TRUE(watch.Found());
    EXPECT_EQ(watch.File(), kept);

    dir.Write("game/luts/grade.cube", "saved");
    look = watch.Check("luts/grade.cube");
    EXPECT_TRUE(look.exists);
    EXPECT_EQ(look.size, 5);
    EXPECT_EQ(watch.File(), kept);

    // A new configured path starts over: searched, and kept once found.
    EXPECT_EQ(SearchesDuring([&] { look = watch.Check("luts/grade.cube~"); }), 1u);
    EXPECT_EQ(watch.File(), fs::path(kept.string() + "~"));
}

// Until a file is found, every look searches (it may appear anywhere the search looks), and the
// path as given, relative to the working directory, is the one to create.
TEST(LutFileWatch, SearchesAtEveryLookUntilAFileIsFound) {
    TempDir dir;
    const ScopedWorkingDirectory cwd(dir.path());
    LutFileWatch watch;
    LutFileWatch::Stamp look;
    EXPECT_EQ(SearchesDuring([&] {
                  look = watch.Check("luts/grade.cube");
                  look = watch.Check("luts/grade.cube");
              }),
              2u);
    EXPECT_FALSE(look.exists);
    EXPECT_FALSE(watch.Found());
    EXPECT_EQ(watch.File(), fs::path("luts/grade.cube"));

    const fs::path appeared = dir.Write("game/luts/grade.cube", "x");
    look = watch.Check("luts/grade.cube");
    EXPECT_TRUE(look.exists);
    EXPECT_TRUE(watch.Found());
    EXPECT_EQ(watch.File(), appeared);
    EXPECT_EQ(SearchesDuring([&] { watch.Check("luts/grade.cube"); }), 0u);
}

// The stamp tells a change of the file itself, however the new file came: with its modification
// time kept (cp -p, touch -r, an unpacked archive), of the same size, renamed over the file or
// written in place. Links that lead nowhere or into a loop count as missing.
TEST(LutFileWatch, TheStampTellsEveryChangeOfTheFileAndNotAMereLook) {
    TempDir dir;
    const fs::path file = dir.Write("grade.cube", "LUT_3D_SIZE 2\n");
    const fs::file_time_type time = fs::last_write_time(file);
    const LutFileWatch::Stamp before = LutFileWatch::StampOf(file);
    ASSERT_TRUE(before.exists);
    EXPECT_EQ(LutFileWatch::StampOf(file), before);

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"another file of the same size and time renamed over it",
         [&] {
             const std::string other = dir.Write("other.cube", "LUT_3D_SIZE 3\n");
             fs::last_write_time(other, time);
             fs::rename(other, file);
         }},
        {"rewritten in place with the same size and time",
         [&] {
             dir.Write("grade.cube", "LUT_3D_SIZE 4\n");
             fs::last_write_time(file, time);
         }},
        {"grown with the time set back", [&] {
             dir.Write("grade.cube", "LUT_3D_SIZE 2\n# longer\n");
             fs::last_write_time(file, time);
         }},
    };
    for (const auto& c : changes) {
        const LutFileWatch::Stamp was = LutFileWatch::StampOf(file);
        c.change();
        const LutFileWatch::Stamp now = LutFileWatch::StampOf(file);
        EXPECT_TRUE(now.exists) << c.name;
        EXPECT_EQ(now.writeTime, time) << c.name;
        EXPECT_NE(now, was) << c.name;
    }

    fs::remove(file);
    fs::create_symlink("grade.cube", file);  // a link to itself
    EXPECT_FALSE(LutFileWatch::StampOf(file).exists);
    fs::remove(file);
    fs::create_symlink(dir.path() + "/gone.cube", file);
    EXPECT_FALSE(LutFileWatch::StampOf(file).exists);
    EXPECT_EQ(LutFileWatch::StampOf(file), LutFileWatch::Stamp{});
}

// An absolute path is used as it is: never searched, only looked at.
TEST(LutFileWatch, AnAbsolutePathIsNeverSearched) {
    TempDir dir;
    const fs::path file = dir.Write("grade.cube", "x");
    LutFileWatch watch;
    LutFileWatch::Stamp look;
    EXPECT_EQ(SearchesDuring([&] {
                  look = watch.Check(file.string());
                  fs::remove(file);
                  look = watch.Check(file.string());
              }),
              0u);
    EXPECT_FALSE(look.exists);
    EXPECT_EQ(watch.File(), file);

    // A path below a regular file names nothing: missing, like a file that is not there.
    const fs::path blocker = dir.Write("blocker", "a regular file");
    look = watch.Check((blocker / "grade.cube").string());
    EXPECT_FALSE(look.exists);
}

// Watches that share their finds keep what any of them found: one made while the file is away
// (a window opened during an editor's save) neither searches nor takes the path to create, and
// the first find holds for every watch that comes later.
TEST(LutFileWatch, WatchesSharingTheirFindsKeepTheFileAnyOfThemFound) {
    TempDir dir;
    const fs::path kept = dir.Write("game/luts/grade.cube", "x");
    const ScopedWorkingDirectory cwd(dir.path());
    const auto found = std::make_shared<FoundLutFiles>();
    LutFileWatch first(found);
    ASSERT_TRUE(first.Check("luts/grade.cube").exists);
    ASSERT_NE(found->Find("luts/grade.cube"), nullptr);
    EXPECT_EQ(*found->Find("luts/grade.cube"), kept);
    EXPECT_EQ(found->Find("luts/other.cube"), nullptr);

    fs::remove(kept);
    dir.Write("luts/grade.cube", "found first by a search");
    LutFileWatch later(found);
    LutFileWatch::Stamp look;
    EXPECT_EQ(SearchesDuring([&] { look = later.Check("luts/grade.cube"); }), 0u);
    EXPECT_FALSE(look.exists);
    EXPECT_TRUE(later.Found());
    EXPECT_EQ(later.File(), kept);

    // A watch of its own searches, and what it finds stays its own.
    LutFileWatch alone;
    EXPECT_TRUE(alone.Check("luts/grade.cube").exists);
    EXPECT_EQ(alone.File(), dir.path() + "/luts/grade.cube");
    EXPECT_EQ(*found->Find("luts/grade.cube"), kept);
}

// A failed create is tried again once something changed where the file goes (its folder, or what
// stands in the way of it), after the pause, for another file, or after a reset; not before.
TEST(LutCreateRetry, TriesAgainOnlyOnceSomethingChangedOrAfterThePause) {
    TempDir dir;
    const fs::path inFolder = dir.Write("luts/keep", "");
    const fs::path file = inFolder.parent_path() / "postprocess.cube";
    const fs::path blocker = dir.Write("blocker", "a regular file where a folder must go");
    const fs::path blocked = blocker / "luts" / "postprocess.cube";
    const LutCreateRetry::Clock::time_point t0{};
    const auto soon = t0 + LutCreateRetry::kPause - std::chrono::milliseconds(1);

    const struct {
        const char* name;
        fs::path failed;
        fs::path asked;
        std::function<void()> change;  // null: nothing changes
        LutCreateRetry::Clock::time_point at;
        bool tries;
    } cases[] = {
        {"nothing changed", file, file, nullptr, soon, false},
        {"after the pause", file, file, nullptr, t0 + LutCreateRetry::kPause, true},
        {"another file", file, dir.path() + "/other.cube", nullptr, soon, true},
        {"an entry added to the folder", file, file, [&] { dir.Write("luts/new", ""); }, soon, true},
        {"an entry removed from the folder", file, file, [&] { fs::remove(inFolder); }, soon, true},
        {"a file in the way, unchanged", blocked, blocked, nullptr, soon, false},
        {"the file in the way removed", blocked, blocked, [&] { fs::remove(blocker); }, soon, true},
    };
    for (const auto& c : cases) {
        LutCreateRetry retry;
        EXPECT_TRUE(retry.MayTry(c.failed, t0)) << c.name;
        retry.Failed(c.failed, t0);
        if (c.change) c.change();
        EXPECT_EQ(retry.MayTry(c.asked, c.at), c.tries) << c.name;
        retry.Reset();
        EXPECT_TRUE(retry.MayTry(c.failed, t0)) << c.name;
    }
}
