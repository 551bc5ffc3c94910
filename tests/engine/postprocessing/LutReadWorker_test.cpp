// The LUT pass's reader thread: reads happen off the caller's thread, one at a time, the newest
// request wins, and a read in progress stops for a new request, Cancel or the destructor.

#include "engine/postprocessing/LutReadWorker.h"

#include "support/LutReaderGate.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

using Glimmerstack::postprocessing::Lut3DPostProcess;
using Glimmerstack::postprocessing::LutReadWorker;
using testsupport::LutReaderGate;
using LutData = Lut3DPostProcess::LutData;

namespace {

// Reads no file: file "a" gives a table of size 2, "b" of 3, and so on, so a result names its job.
bool SizedByName(const std::filesystem::path& file, LutData& out, std::string&, std::stop_token) {
    out = Lut3DPostProcess::MakeIdentity(2 + (file.string()[0] - 'a'));
    return true;
}

}  // namespace

TEST(LutReadWorker, ReadsOffTheCallersThreadOneAtATimeAndTheNewestRequestWins) {
    LutReaderGate gate;
    gate.Close();
    LutReadWorker worker(gate.Reader(SizedByName));
    worker.Read({"a", 2});
    ASSERT_TRUE(gate.WaitForCalls(1));
    EXPECT_NE(gate.Calls()[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(worker.TakeFinished());  // still being read

    // Two more changes during the read: the read in progress stops, "b" is replaced by "c"
    // (or stopped in turn, if its read had begun), and "c" is what lands.
    worker.Read({"b", 2});
    worker.Read({"c", 2});
    ASSERT_TRUE(gate.WaitForEnd(0));
    gate.Open();
    worker.WaitUntilIdle();
    const std::optional<LutReadWorker::Result> done = worker.TakeFinished();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->lut.size, 4);
    EXPECT_EQ(done->error, "");
    EXPECT_FALSE(worker.TakeFinished());  // taken once

    const std::vector<LutReaderGate::Call> calls = gate.Calls();
    ASSERT_GE(calls.size(), 2u);
    ASSERT_LE(calls.size(), 3u);
    EXPECT_EQ(calls.front().file, "a");
    EXPECT_EQ(calls.back().file, "c");
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_TRUE(calls[i].stopped) << i;
    EXPECT_FALSE(calls.back().stopped);
    EXPECT_EQ(gate.MostAtOnce(), 1);
}

TEST(LutReadWorker, MissingAndRefusedFilesGiveTheIdentityAndAThrowReachesTheTaker) {
    bool throwNext = false;
    LutReadWorker worker([&](const std::filesystem::path& file, LutData&, std::string& error, std::stop_token) {
        if (throwNext) throw std::bad_alloc();
        error = "refused " + file.string();
        return false;
    });
    // On the calling thread: no file at all, then a file the reader refuses.
    const LutReadWorker::Result missing = worker.ReadHere({"", 5});
    EXPECT_EQ(missing.lut.size, 5);
    EXPECT_EQ(missing.lut.rgba, Lut3DPostProcess::MakeIdentity(5).rgba);
    EXPECT_EQ(missing.error, "");
    const LutReadWorker::Result refused = worker.ReadHere({"x.cube", 3});
    EXPECT_EQ(refused.lut.size, 3);
    EXPECT_EQ(refused.error, "refused x.cube");

    worker.Read({"y.cube", 4});
    worker.WaitUntilIdle();
    std::optional<LutReadWorker::Result> done = worker.TakeFinished();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->lut.size, 4);
    EXPECT_EQ(done->error, "refused y.cube");

    throwNext = true;
    worker.Read({"z.cube", 4});
    worker.WaitUntilIdle();
    EXPECT_THROW(worker.TakeFinished(), std::bad_alloc);
    EXPECT_FALSE(worker.TakeFinished());
}

// Neither Cancel nor the destructor waits for the read in progress: it is told to stop and its
// table, like one finished but not taken, is dropped.
TEST(LutReadWorker, CancelAndTheDestructorStopTheReadInProgress) {
    LutReaderGate gate;
    {
        LutReadWorker worker(gate.Reader(SizedByName));
        worker.Read({"a", 2});
        worker.WaitUntilIdle();
        worker.Cancel();
        EXPECT_FALSE(worker.TakeFinished());

        gate.Close();
        worker.Read({"b", 2});
        ASSERT_TRUE(gate.WaitForCalls(2));
        worker.Cancel();
        worker.WaitUntilIdle();
        EXPECT_TRUE(gate.Calls()[1].stopped);
        EXPECT_FALSE(worker.TakeFinished());

        worker.Read({"c", 2});
        ASSERT_TRUE(gate.WaitForCalls(3));
    }
    ASSERT_EQ(gate.Calls().size(), 3u);
    EXPECT_TRUE(gate.Calls()[2].stopped);
}
