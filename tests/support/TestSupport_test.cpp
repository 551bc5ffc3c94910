/*
 * Checks that TempDir writes nested files byte for byte and removes its whole tree when it goes
 * out of scope, and that CaptureStderr returns exactly the text written.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

TEST(TestSupport, TempDirWritesNestedFilesAndRemovesThemAfterwards) {
    std::string root;
    {
        testsupport::TempDir dir;
        root = dir.path();
        // The three-byte string with a NUL in the middle proves that Write does not stop at a NUL.
        auto p = dir.Write("a/b/c.txt", std::string("x\0y", 3));
        std::ifstream f(p, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(got, std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(TestSupport, CaptureStderrReturnsWhatWasWritten) {
    EXPECT_EQ(testsupport::CaptureStderr([] { std::cerr << "warn\n"; }), "warn\n");
}
