/*
 * Tests the .cube LUT reader, identity writer and path resolver against real files in a temporary
 * directory. Each reader test writes a file, calls LoadCube or ReadCubeFile, and compares the
 * error text exactly with a message, the path and, for most errors, ":line". A preset LutData
 * shows that a failed read leaves the record as it was. Writer tests make the "sync file" call of
 * ScriptedFileSystem fail and check the warning, the kept file and that no temporary is left
 * behind. A forked child under an address-space cap shows that surplus rows are not stored.
 */
#include "engine/postprocessing/LutCubeFile.h"

#include "engine/FileLimits.h"

#include "support/Fuzz.h"
#include "support/ScriptedFileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Glimmerstack::postprocessing::Lut3DPostProcess;
using LutData = Lut3DPostProcess::LutData;
using testsupport::CaptureStderr;
using testsupport::TempDir;

namespace {

// Binary mode keeps every byte, so the written identity file can be compared byte for byte with
// kIdentity2.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// n³ rows of the given text.
std::string Rows(int count, const std::string& row = "0.5 0.25 0.75") {
    std::string out;
    // Count is the number of rows, not the table size: a size-2 table needs Rows(8).
    for (int i = 0; i < count; ++i) out += row + "\n";
    return out;
}

// A size-n identity table written by hand, with the size line given.
std::string IdentityText(int n, const std::string& sizeLine) {
    std::ostringstream ss;
    ss << sizeLine << "\n";
    // Blue is the outer loop and red the inner one, so red changes fastest, matching the reader's
    // order; the value is index/(n-1), so n = 2 gives 0 and 1 and n = 33 steps by 1/32.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                ss << float(r) / float(n - 1) << ' ' << float(g) / float(n - 1) << ' ' << float(b) / float(n - 1) << "\n";
    return ss.str();
}

// Exact text expected from WriteIdentityCube at size 2: two comment lines, a title, the size, the
// domain lines, then eight rows with eight decimals and red changing fastest.
const char* const kIdentity2 =
    "# Vemk editable 3D LUT. Replace this file with an edited .cube LUT to change grading.\n"
    "# Data order is blue slices, then green rows, then red columns.\n"
    "TITLE \"Vemk Identity 3D LUT\"\n"
    "LUT_3D_SIZE 2\n"
    "DOMAIN_MIN 0.0 0.0 0.0\n"
    "DOMAIN_MAX 1.0 1.0 1.0\n"
    "0.00000000 0.00000000 0.00000000\n"
    "1.00000000 0.00000000 0.00000000\n"
    "0.00000000 1.00000000 0.00000000\n"
    "1.00000000 1.00000000 0.00000000\n"
    "0.00000000 0.00000000 1.00000000\n"
    "1.00000000 0.00000000 1.00000000\n"
    "0.00000000 1.00000000 1.00000000\n"
    "1.00000000 1.00000000 1.00000000\n";

// Fails with the given message (":LINE" appended to the path when line > 0).
struct ReaderFailure {
    const char* name;
    // Written over the same file before each read.
    std::string content;
    std::string message;  // literal part before the path
    int line;             // 0: no line number
    std::string tail;     // after the path (and line)
};

// In a forked child: caps the address space at its current size plus `headroom` and reads the file;
// exits 0 when the read fails with `expected`, 1 for another outcome, 2 when memory ran out.
[[noreturn]] void ReadUnderAddressLimit(const std::string& path, const std::string& expected, rlim_t headroom) {
    // The first field of /proc/self/statm is the process's total virtual size in pages, so the cap
    // sits just above what is already mapped.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // For example, 50000 pages of 4096 bytes plus 16 MiB of headroom gives a cap of 221577216
    // bytes.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit cap{limit, limit};
    // The soft and hard limits are equal, so the child cannot raise the cap again.
    setrlimit(RLIMIT_AS, &cap);
    LutData out;
    std::string error;
    bool failedRight = false;
    try {
        // Only a failed read with exactly the expected message counts; a success or any other
        // message exits 1.
        failedRight = !Lut3DPostProcess::LoadCube(path, out, error) && error == expected;
    } catch (const std::bad_alloc&) {
        // _Exit skips destructors and atexit handlers, so the forked child ends without running
        // the test framework's teardown.
        std::_Exit(2);
    }
    std::_Exit(failedRight ? 0 : 1);
}

}  // namespace

TEST(LutCubeFile, ReaderReportsEveryFailureWithItsLineAndLeavesTheRecordUntouched) {
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    // Keywords match case-sensitively, and once a size is set, an unknown word is read as a row
    // and fails as a red value. A '#' ends the row, so "0.5 # comment" lacks green and blue. The
    // read stops at the first bad line, so a later "LUT_3D_SIZE 1" is never reached. Count
    // mismatches carry no line and end with the ": expected N, got M" tail.
    const std::vector<ReaderFailure> cases = {
        {"empty", "", "Missing LUT_3D_SIZE in ", 0, ""},
        {"only comments", "# a\n\n   # b\r\n", "Missing LUT_3D_SIZE in ", 0, ""},
        {"byte-order mark", bom + "LUT_3D_SIZE 2\n" + Rows(8), "LUT data appeared before LUT_3D_SIZE at ", 1, ""},
        {"size 1", "LUT_3D_SIZE 1\n", "Invalid LUT_3D_SIZE at ", 1, ""},
        {"size 257", "# c\nLUT_3D_SIZE 257\n", "Invalid LUT_3D_SIZE at ", 2, ""},
        {"bare size first", "LUT_3D_SIZE\n", "Invalid LUT_3D_SIZE at ", 1, ""},
        {"size not a number", "LUT_3D_SIZE two\n", "Invalid LUT_3D_SIZE at ", 1, ""},
        {"size overflow", "LUT_3D_SIZE 99999999999999999999\n", "Invalid LUT_3D_SIZE at ", 1, ""},
        {"lowercase title first", "title \"x\"\nLUT_3D_SIZE 2\n", "LUT data appeared before LUT_3D_SIZE at ", 1, ""},
        {"lowercase size after size", "LUT_3D_SIZE 2\nlut_3d_size 2\n", "Invalid LUT red value at ", 2, ""},
        {"unknown keyword", "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\n", "Invalid LUT red value at ", 2, ""},
        {"comment eats green and blue", "LUT_3D_SIZE 2\n0.5 # comment\n", "Invalid LUT RGB row at ", 2, ""},
        {"nan red", "LUT_3D_SIZE 2\nnan 0 0\n", "Invalid LUT red value at ", 2, ""},
        {"NAN red", "LUT_3D_SIZE 2\n\n-NAN(1) 0 0\n", "Invalid LUT red value at ", 3, ""},
        {"red out of float range", "LUT_3D_SIZE 2\n1e50 0 0\n", "Invalid LUT red value at ", 2, ""},
        {"green not a number", "LUT_3D_SIZE 2\n0 nan 0\n", "Invalid LUT RGB row at ", 2, ""},
        {"blue out of range", "LUT_3D_SIZE 2\n0 0 1e50\n", "Invalid LUT RGB row at ", 2, ""},
        {"blue missing", "LUT_3D_SIZE 2\n0 0\n", "Invalid LUT RGB row at ", 2, ""},
        {"stops at first bad line", "LUT_3D_SIZE 2\n" + Rows(3) + "x 0 0\nLUT_3D_SIZE 1\n", "Invalid LUT red value at ", 5, ""},
        {"seven rows", "LUT_3D_SIZE 2\n" + Rows(7), "LUT entry count mismatch in ", 0, ": expected 8, got 7"},
        {"nine rows", "LUT_3D_SIZE 2\n" + Rows(9), "LUT entry count mismatch in ", 0, ": expected 8, got 9"},
    };
    // The path is taken once, and every case rewrites that same file.
    const std::string path = dir.Write("bad.cube", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("bad.cube", c.content);
        // Size 5 with two floats is a sentinel: after any failure both must come back unchanged.
        LutData out{5, {1.0f, 2.0f}};
        std::string error;
        EXPECT_FALSE(Lut3DPostProcess::LoadCube(path, out, error));
        std::string expected = c.message + path;
        if (c.line > 0) expected += ":" + std::to_string(c.line);
        EXPECT_EQ(error, expected + c.tail);
        EXPECT_EQ(out.size, 5);
        EXPECT_EQ(out.rgba, (std::vector<float>{1.0f, 2.0f}));
    }

}

// A file that cannot be opened is named with the reason its check gives, never read (a FIFO
// would block the open, a device never end).
TEST(LutCubeFile, FilesThatCannotBeOpenedNameTheReason) {
    TempDir dir;
    const std::string pipe = dir.path() + "/pipe.cube";
    // A FIFO would block an open with no writer, so it must be refused from its status alone.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string device = dir.path() + "/device.cube";
    // A symlink to /dev/zero checks that the link's target is judged, not the link itself.
    fs::create_symlink("/dev/zero", device);
    const std::string loop = dir.path() + "/loop.cube";
    // A link to itself makes the status query fail with too many levels of symbolic links.
    fs::create_symlink(loop, loop);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.path() + "/missing.cube", " does not exist"},
        {dir.path(), " is a directory, not a file"},
        {pipe, " is not a regular file"},
        {"/dev/zero", " is not a regular file"},
        {device, " is not a regular file"},
        {loop, ""},  // its status cannot be read
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        LutData out{5, {1.0f}};
        std::string error;
        EXPECT_FALSE(Lut3DPostProcess::LoadCube(path, out, error));
        // In the loop case the reason is the failed status query's error text rather than a file
        // type.
        const std::string why = reason.empty() ? "cannot read " + path + ": Too many levels of symbolic links" : path + reason;
        EXPECT_EQ(error, "Could not open LUT file " + path + " (" + why + ")");
        EXPECT_EQ(out.size, 5);
    }
}

TEST(LutCubeFile, ReaderSkipsHeadersCommentsAndCrLfAndClampsValues) {
    TempDir dir;
    // Headers, comments, blank lines and CRLF ends are skipped. DOMAIN values are not applied, and
    // trailing words after the size are ignored. Red takes the longest numeric prefix, so the hex
    // float 0x1p-1 reads as 0.5. The last row has no line end.
    const std::string content =
        "# leading comment\r\n"
        "TITLE \"Graded # not a comment end\"\r\n"
        "\r\n"
        "DOMAIN_MIN 0.5 0.5 0.5\r\n"
        "DOMAIN_MAX 9 9 9\r\n"
        "LUT_1D_SIZE 1024\r\n"
        "LUT_3D_SIZE 2 trailing words\r\n"
        "  1.5 -0.25 0.5 0.9  \r\n"      // clamps; the fourth number is ignored
        "0x1p-1junk 0.25 0.75# comment\r\n"  // red takes the longest numeric prefix
        "inf 0 1\r\n"                     // infinity clamps
        "-infinity 1 0\r\n"
        "\t0 0 0\r\n"
        "LUT_3D_SIZE\r\n"                 // bare keyword keeps the size
        "1 1 1\r\n"
        "0.125 0.25 0.375\r\n"
        "1e-3 2e-1 3E-1";                 // no final line end
    const std::string path = dir.Write("ok.cube", content);
    LutData out;
    // Preset so the test can show that a successful read does not touch the error string.
    std::string error = "unchanged";
    ASSERT_TRUE(Lut3DPostProcess::LoadCube(path, out, error)) << error;
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(out.size, 2);
    // Four floats per entry, with alpha always 1.0. The first row 1.5 -0.25 0.5 clamps to 1, 0,
    // 0.5; inf 0 1 gives 1, 0, 1; -infinity 1 0 gives 0, 1, 0.
    const std::vector<float> expected = {
        1.0f, 0.0f, 0.5f, 1.0f,   0.5f, 0.25f, 0.75f, 1.0f, 1.0f,   0.0f,  1.0f,   1.0f,
        0.0f, 1.0f, 0.0f, 1.0f,   0.0f, 0.0f,  0.0f,  1.0f, 1.0f,   1.0f,  1.0f,   1.0f,
        0.125f, 0.25f, 0.375f, 1.0f, 1e-3f, 2e-1f, 3e-1f, 1.0f};
    EXPECT_EQ(out.rgba, expected);
}

TEST(LutCubeFile, ReaderReadsSizes2And33AndKeepsRowsAcrossALaterSizeLine) {
    TempDir dir;
    for (int n : {2, 33}) {
        SCOPED_TRACE(n);
        // The trailing "extra" after the size number must be ignored.
        const std::string path = dir.Write("id.cube", IdentityText(n, "LUT_3D_SIZE " + std::to_string(n) + " extra"));
        LutData out;
        std::string error;
        ASSERT_TRUE(Lut3DPostProcess::LoadCube(path, out, error)) << error;
        const LutData identity = Lut3DPostProcess::MakeIdentity(n);
        ASSERT_EQ(out.size, n);
        ASSERT_EQ(out.rgba.size(), identity.rgba.size());
        // The identity text is printed at the stream's default precision, so values are compared
        // within a tolerance.
        for (size_t i = 0; i < out.rgba.size(); ++i) ASSERT_NEAR(out.rgba[i], identity.rgba[i], 1e-6f) << i;
    }
    // Rows read under an earlier size stay: 8 rows, then the size changes to 2.
    const std::string path = dir.Write("resized.cube", "LUT_3D_SIZE 3\n" + Rows(8) + "LUT_3D_SIZE 2\n");
    LutData out;
    std::string error;
    ASSERT_TRUE(Lut3DPostProcess::LoadCube(path, out, error)) << error;
    EXPECT_EQ(out.size, 2);
    // The 2³ rows read under the first size are the table's once a later size wants more.
    std::string grown = "LUT_3D_SIZE 2\n";
    // Red of row i is i/26, so the order of all 27 rows can be checked after the size grows from 2
    // to 3 midway.
    for (int i = 0; i < 8; ++i) grown += std::to_string(i / 26.0) + " 0 0\n";
    grown += "LUT_3D_SIZE 3\n";
    for (int i = 8; i < 27; ++i) grown += std::to_string(i / 26.0) + " 0 0\n";
    ASSERT_TRUE(Lut3DPostProcess::LoadCube(dir.Write("grown.cube", grown), out, error)) << error;
    ASSERT_EQ(out.size, 3);
    // 27 entries of four floats each make 108 values.
    ASSERT_EQ(out.rgba.size(), 4u * 27u);
    for (int i = 0; i < 27; ++i) EXPECT_NEAR(out.rgba[4 * i], i / 26.0f, 1e-5f) << i;
}

// The first row past N³ decides the count mismatch, so the read ends there: what follows it is
// never read, be it garbage, a larger size line, or a gigabyte of hole (which, read, would be one
// endless line of zeros).
TEST(LutCubeFile, TheFirstSurplusRowEndsTheRead) {
    TempDir dir;
    // Nine rows, one more than the 2³ that size 2 needs.
    std::string beyondTwo = "LUT_3D_SIZE 2\n" + Rows(9);
    // The first bytes are this text and the rest, up to the cube file limit, is a hole that reads
    // as zeros.
    const std::string sparse = dir.WriteSparse("tail.cube", Glimmerstack::fileLimits::kCube.bytes, beyondTwo);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"garbage after", dir.Write("garbage.cube", beyondTwo + "not a row\n")},
        {"a later size after", dir.Write("resized.cube", beyondTwo + "LUT_3D_SIZE 3\n" + Rows(18))},
        {"a gigabyte of hole after", sparse},
        {"after a smaller size", dir.Write("shrunk.cube", "LUT_3D_SIZE 3\n" + Rows(10) + "LUT_3D_SIZE 2\n" + Rows(1) + "x\n")},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        LutData out;
        std::string error;
        EXPECT_FALSE(Lut3DPostProcess::LoadCube(path, out, error));
        // Only the last case counts 11 rows; the others stop at their ninth.
        const int got = path == cases.back().second ? 11 : 9;
        EXPECT_EQ(error, "LUT entry count mismatch in " + path + ": expected 8, got " + std::to_string(got));
    }
}

// A file is checked before it is read, and read a bounded line at a time: a file over the LUT
// file limit, or a line over the line limit (a sparse file is one endless line of zeros), fails
// at once naming the file and the limit, and the line.
TEST(LutCubeFile, OversizedFilesAndLinesFailNamingTheFileAndTheLimit) {
    TempDir dir;
    const std::size_t maxLine = Glimmerstack::fileLimits::kCubeLineBytes;
    // Exactly maxLine bytes: "0 0 0" plus maxLine - 5 spaces.
    const std::string longRow = "0 0 0" + std::string(maxLine - 5, ' ');
    const std::vector<ReaderFailure> cases = {
        {"a row one byte over", "LUT_3D_SIZE 2\n" + Rows(2) + longRow + " \n" + Rows(5), "LUT line longer than 4 KiB at ", 4, ""},
        {"a comment over, before the size", "# " + std::string(maxLine, 'c') + "\nLUT_3D_SIZE 2\n" + Rows(8),
         "LUT line longer than 4 KiB at ", 1, ""},
        {"a last line over, without a line end", "LUT_3D_SIZE 2\n" + Rows(7) + longRow + "1", "LUT line longer than 4 KiB at ", 9, ""},
    };
    const std::string path = dir.path() + "/long.cube";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("long.cube", c.content);
        LutData out{5, {1.0f}};
        std::string error;
        EXPECT_FALSE(Lut3DPostProcess::LoadCube(path, out, error));
        EXPECT_EQ(error, c.message + path + ":" + std::to_string(c.line));
        EXPECT_EQ(out.size, 5);
    }

    // A row of exactly the line limit, with its CR, is an ordinary row.
    LutData out;
    std::string error;
    // maxLine - 1 bytes plus the CR make exactly maxLine bytes before "\n", so the CR counts
    // toward the limit and the row is still accepted.
    const std::string edge = dir.Write("edge.cube", "LUT_3D_SIZE 2\r\n" + Rows(7) + longRow.substr(0, maxLine - 1) + "\r\n");
    ASSERT_TRUE(Lut3DPostProcess::LoadCube(edge, out, error)) << error;
    EXPECT_EQ(out.size, 2);

    // 2 << 30 is 2147483648 bytes, over the file limit, so the read is refused by size before any
    // line is read.
    const std::string huge = dir.WriteSparse("huge.cube", std::uintmax_t{2} << 30, "LUT_3D_SIZE 2\n");
    EXPECT_FALSE(Lut3DPostProcess::LoadCube(huge, out, error));
    EXPECT_EQ(error, "LUT file too large: " + huge + " is 2147483648 bytes, over the 1 GiB limit for a LUT file");
    const std::string zeros = dir.WriteSparse("zeros.cube", std::uintmax_t{64} << 20);
    EXPECT_FALSE(Lut3DPostProcess::LoadCube(zeros, out, error));
    EXPECT_EQ(error, "LUT line longer than 4 KiB at " + zeros + ":1");
    // The size 2 from the edge read above survives both failures.
    EXPECT_EQ(out.size, 2);
}

// A read on the pass's reader thread is told to stop through its token: it fails, whatever the
// file, and leaves the record as it was.
TEST(LutCubeFile, AReadToldToStopFailsAndLeavesTheRecordUntouched) {
    TempDir dir;
    const std::string path = dir.Write("ok.cube", IdentityText(2, "LUT_3D_SIZE 2"));
    std::stop_source stop;
    // The stop is requested before the call, so even a valid file fails.
    stop.request_stop();
    LutData out{5, {1.0f}};
    std::string error;
    EXPECT_FALSE(Glimmerstack::postprocessing::ReadCubeFile(path, path, out, error, stop.get_token()));
    EXPECT_EQ(error, "LUT file read stopped: " + path);
    EXPECT_EQ(out.size, 5);
    // A fresh stop_source is never stopped, so the same file now loads.
    EXPECT_TRUE(Glimmerstack::postprocessing::ReadCubeFile(path, path, out, error, std::stop_source().get_token()));
    EXPECT_EQ(out.size, 2);
}

// Rows past N³ can only fail, so they are never kept: two million surplus rows in a process whose
// address space has room for a few megabytes more, and the read ends at the first of them.
TEST(LutCubeFile, SurplusRowsAreNotStored) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer's shadow memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer's shadow memory";
#endif
#endif
    TempDir dir;
    // 2,000,008 rows of six bytes. Storing them at 16 bytes each would need about 32 MB, twice the
    // 16 MiB headroom the child gets.
    const std::string path = dir.Write("long.cube", "LUT_3D_SIZE 2\n" + Rows(2'000'008, "0 0 0"));
    const std::string expected = "LUT entry count mismatch in " + path + ": expected 8, got 9";
    // EXPECT_EXIT runs the read in a child process, so the address-space cap never reaches the
    // test process.
    EXPECT_EXIT(ReadUnderAddressLimit(path, expected, 16u << 20), ::testing::ExitedWithCode(0), "");
}

TEST(LutCubeFile, IdentityRecordAndFileMatchTheirNumbersExactly) {
    // A size of 0 becomes 2, giving 4 × 2³ = 32 floats; 300 is clamped to 256.
    const LutData tiny = Lut3DPostProcess::MakeIdentity(0);
    EXPECT_EQ(tiny.size, 2);
    EXPECT_EQ(tiny.rgba.size(), 32u);
    EXPECT_EQ(Lut3DPostProcess::MakeIdentity(300).size, 256);

    TempDir dir;
    const std::string two = dir.path() + "/nested/deeper/two.cube";
    // The missing nested folders are created, and size 1 is written as a size-2 table.
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(two, 1));  // size 1 writes size 2
    EXPECT_EQ(ReadAll(two), kIdentity2);

    const std::string big = dir.path() + "/thirty-two.cube";
    ASSERT_TRUE(Lut3DPostProcess::WriteIdentityCube(big, 32));
    std::istringstream lines(ReadAll(big));
    std::vector<std::string> all;
    for (std::string l; std::getline(lines, l);) all.push_back(l);
    // Six header lines followed by one line per entry, 32768 in all.
    ASSERT_EQ(all.size(), 6u + 32u * 32u * 32u);
    EXPECT_EQ(all[3], "LUT_3D_SIZE 32");
    // Red 1 of 31 steps is 1/31, printed with eight decimals.
    EXPECT_EQ(all[6 + 1], "0.03225806 0.00000000 0.00000000");                  // r = 1
    // The row index is 6 + r + 32g + 1024b, so this row has g = 16 (16/31) and b = 31 (1.0).
    EXPECT_EQ(all[6 + 16 * 32 + 31 * 32 * 32], "0.00000000 0.51612902 1.00000000");  // g = 16, b = 31

    LutData back;
    std::string error;
    ASSERT_TRUE(Lut3DPostProcess::LoadCube(big, back, error)) << error;
    const LutData identity = Lut3DPostProcess::MakeIdentity(32);
    ASSERT_EQ(back.rgba.size(), identity.rgba.size());
    // Eight printed decimals read back within 5e-9 of the in-memory identity.
    for (size_t i = 0; i < back.rgba.size(); ++i) ASSERT_NEAR(back.rgba[i], identity.rgba[i], 5e-9) << i;
    // The write goes through a ".tmp" file next to the target, which must not remain afterwards.
    EXPECT_FALSE(fs::exists(big + ".tmp"));
}

TEST(LutCubeFile, FailedIdentityWriteWarnsWhyAndKeepsThePreviousFile) {
    TempDir dir;
    // The previous contents must survive every failed write to this path.
    const std::string target = dir.Write("keep/lut.cube", "previous contents\n");
    const std::string blocker = dir.Write("plain-file", "x");
    const std::string flushFailed = ": cannot flush the written file to disk: Input/output error";
    struct Case {
        const char* name;
        std::string file;
        std::string blockingDirectory;  // made before the write
        int flushFails;                 // errno of the written file's flush; 0: none
        std::string warning;
    };
    // A flush failing with EIO, a directory standing where the file goes, and a regular file
    // standing where a parent folder must be created.
    const std::vector<Case> cases = {
        {"the flush to disk fails", target, "", EIO, "Could not create identity LUT: " + target + flushFailed},
        {"directory where the target goes", dir.path() + "/keep/dir.cube", dir.path() + "/keep/dir.cube", 0,
         "Could not create identity LUT: " + dir.path() + "/keep/dir.cube: Is a directory"},
        {"parent is a regular file", blocker + "/sub/lut.cube", "", 0,
         "Could not create LUT directory: " + blocker + "/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.blockingDirectory.empty()) fs::create_directories(c.blockingDirectory);
        testsupport::ScriptedFileSystem calls;
        // Only the "sync file" call fails, with this case's errno; 0 lets every other call
        // succeed.
        calls.onCall = [&](const std::string& call) { return call == "sync file" ? c.flushFails : 0; };
        bool ok = true;
        // CaptureStderr returns what the write printed; each failure prints one warning line with
        // the LUT prefix.
        const std::string err = CaptureStderr([&] { ok = Lut3DPostProcess::WriteIdentityCube(c.file, 2); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, "[PostProcessing][LUT][WARN] " + c.warning + "\n");
    }
    // The identity file made only where nothing stands says why it could not be, too.
    const std::string fresh = dir.path() + "/keep/fresh.cube";
    {
        testsupport::ScriptedFileSystem calls;
        calls.onCall = [&](const std::string& call) { return call == "sync file" ? EIO : 0; };
        std::string warning;
        // The quiet variant returns WriteFailed and hands back the same warning text instead of
        // printing it.
        EXPECT_EQ(Glimmerstack::postprocessing::CreateIdentityCubeQuiet(fresh, 2, warning),
                  Glimmerstack::FileCreateResult::WriteFailed);
        EXPECT_EQ(warning, "[PostProcessing][LUT][WARN] Could not create identity LUT: " + fresh + flushFailed + "\n");
    }
    EXPECT_EQ(ReadAll(target), "previous contents\n");
    std::vector<std::string> kept;  // and no temporary
    for (const auto& entry : fs::directory_iterator(dir.path() + "/keep")) kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    // Only the blocking directory and the kept target remain: no temporary, and no fresh.cube
    // after its failed flush.
    EXPECT_EQ(kept, (std::vector<std::string>{"dir.cube", "lut.cube"}));
    EXPECT_TRUE(fs::is_regular_file(blocker));
}

TEST(LutCubeFile, ResolveLutPathPrefersAnExistingFoundFileElseThePathAsGiven) {
    using Glimmerstack::postprocessing::ResolveLutPath;
    // A path to nothing comes back as given, with its ".." not normalised.
    EXPECT_EQ(ResolveLutPath("/no/such/dir/../x.cube"), fs::path("/no/such/dir/../x.cube"));
    EXPECT_EQ(ResolveLutPath("no-such-folder-xyz/x.cube"), fs::path("no-such-folder-xyz/x.cube"));
    TempDir dir;
    const std::string file = dir.Write("found.cube", "x");
    const fs::path cwd = fs::current_path();
    // The working directory changes only for the call and is restored before any assertion can end
    // the test.
    fs::current_path(dir.path());
    const fs::path resolved = ResolveLutPath("found.cube");
    fs::current_path(cwd);
    // The found relative name comes back as the file's full temporary-directory path.
    EXPECT_EQ(resolved, fs::path(file));
}

// Damaged input never crashes: crafted files, then thousands of mutations from fixed seeds.
// A success must be a valid record; a failure one of the reader's messages, record untouched.
TEST(LutCubeFile, ReaderSurvivesTruncatedHugeAndRandomFiles) {
    TempDir dir;
    const std::string path = dir.path() + "/fuzz.cube";
    const std::vector<std::string> prefixes = {
        "Could not open LUT file ", "Invalid LUT_3D_SIZE at ", "LUT data appeared before LUT_3D_SIZE at ",
        "Invalid LUT red value at ", "Invalid LUT RGB row at ", "Missing LUT_3D_SIZE in ",
        "LUT entry count mismatch in ", "LUT line longer than 4 KiB at "};
    // A success must hold a size from 2 to 256, 4n³ floats in [0, 1] and alpha 1. A failure must
    // keep size 7 and start with a known message followed by the path.
    auto check = [&](const std::string& content) {
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(content.data(), static_cast<std::streamsize>(content.size()));
        }
        LutData out{7, {}};
        std::string error;
        if (Lut3DPostProcess::LoadCube(path, out, error)) {
            ASSERT_GE(out.size, 2);
            ASSERT_LE(out.size, 256);
            const size_t n = static_cast<size_t>(out.size);
            ASSERT_EQ(out.rgba.size(), 4 * n * n * n);
            for (size_t i = 0; i < out.rgba.size(); ++i) {
                ASSERT_TRUE(out.rgba[i] >= 0.0f && out.rgba[i] <= 1.0f);
                if (i % 4 == 3) {
                    ASSERT_EQ(out.rgba[i], 1.0f);
                }
            }
        } else {
            ASSERT_EQ(out.size, 7);
            bool known = false;
            // rfind with position 0 is a starts-with test.
            for (const auto& p : prefixes) known = known || error.rfind(p + path, 0) == 0;
            ASSERT_TRUE(known) << error;
        }
    };

    // These cover NUL bytes, a 256 size with one row, a line far over the limit, an overflowing
    // negative size, a hex size, 100000 bytes of '#', LF or CR, subnormals, and lone number
    // prefixes.
    std::vector<std::string> crafted = {
        std::string("LUT_3D_SIZE 2\n") + std::string(3, '\0') + " 0 0\n",
        "LUT_3D_SIZE 256\n0 0 0\n",                       // reserves the largest table, then mismatches
        "LUT_3D_SIZE 2\n" + std::string(1 << 20, '9') + " 0 0\n" + Rows(7),
        "LUT_3D_SIZE 2\n" + Rows(8, "0 0 0" + std::string(100000, ' ') + "1"),
        "LUT_3D_SIZE -2147483648\n",
        "LUT_3D_SIZE 0x10\n",
        std::string(100000, '#'),
        std::string(100000, '\n'),
        std::string(100000, '\r'),
        "LUT_3D_SIZE 2\n" + Rows(8, "1e-45 1e-45 1e-45"),  // subnormals
        "LUT_3D_SIZE 2\n" + Rows(8, "0x 0x 0x"),
        "LUT_3D_SIZE 2\n" + Rows(8, "- + ."),
    };
    const std::string valid = kIdentity2;
    // Every seventh-byte prefix of the valid file, from empty upward, tests truncation.
    for (size_t cut = 0; cut <= valid.size(); cut += 7) crafted.push_back(valid.substr(0, cut));
    for (size_t i = 0; i < crafted.size(); ++i) {
        SCOPED_TRACE(i);
        check(crafted[i]);
        // Stops at the first fatal failure instead of repeating it for every later input.
        if (HasFatalFailure()) return;
    }

    const std::vector<std::string> tokens = {"#", "\r", "\n", " ", "\t", "nan", "inf", "-", "e99", "0x",
                                             "LUT_3D_SIZE ", "LUT_3D_SIZE 3\n", "TITLE", "DOMAIN_MIN",
                                             "1e-50", "\xEF\xBB\xBF", std::string(1, '\0'), "255", "9999"};
    // Three fixed seeds of 1000 mutations each make the 3000 inputs the same on every run.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 1000; ++i) {
            std::string content = valid;
            // Each mutation starts again from a fresh copy of the valid identity text, with the
            // token list passed as material.
            testsupport::MutateBytes(content, rng, tokens);
            SCOPED_TRACE("seed " + std::to_string(seed) + " mutation " + std::to_string(i));
            check(content);
            if (HasFatalFailure()) return;
        }
    }
}
