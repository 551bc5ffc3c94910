// Where the LUT pass finds its file and how often it searches for it: once per configured path,
// again only when the kept file is missing, and otherwise one look at the kept file per check.

#include "engine/postprocessing/LutFileWatch.h"

#include "engine/File.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;
using Glimmerstack::RuntimePathResolutionCount;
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

    LutFileWatch::Look look;
    EXPECT_EQ(SearchesDuring([&] { look = watch.Check("luts/grade.cube"); }), 1u);
    EXPECT_TRUE(look.exists);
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

TEST(LutFileWatch, SearchesAgainForANewPathOrAMissingFile) {
    TempDir dir;
    const fs::path first = dir.Write("luts/first.cube", "x");
    const fs::path second = dir.Write("luts/second.cube", "x");
    const ScopedWorkingDirectory cwd(dir.path());
    LutFileWatch watch;
    watch.Check("luts/first.cube");

    EXPECT_EQ(SearchesDuring([&] { watch.Check("luts/second.cube"); }), 1u);
    EXPECT_EQ(watch.File(), second);

    // Gone from where it was found: searched again, and until it exists the path as given is the
    // one to create, relative to the working directory.
    fs::remove(second);
    LutFileWatch::Look look;
    EXPECT_EQ(SearchesDuring([&] { look = watch.Check("luts/second.cube"); }), 1u);
    EXPECT_FALSE(look.exists);
    EXPECT_EQ(watch.File(), fs::path("luts/second.cube"));

    // Found again elsewhere by the search (the "game" folder below the working directory).
    const fs::path moved = dir.Write("game/luts/second.cube", "x");
    EXPECT_EQ(SearchesDuring([&] { look = watch.Check("luts/second.cube"); }), 1u);
    EXPECT_TRUE(look.exists);
    EXPECT_EQ(watch.File(), moved);
    EXPECT_EQ(SearchesDuring([&] { look = watch.Check("luts/second.cube"); }), 0u);
}

// An absolute path is used as it is: never searched, only looked at.
TEST(LutFileWatch, AnAbsolutePathIsNeverSearched) {
    TempDir dir;
    const fs::path file = dir.Write("grade.cube", "x");
    LutFileWatch watch;
    LutFileWatch::Look look;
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
