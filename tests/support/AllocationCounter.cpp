// The test binaries' replacement of operator new is the benchmarks' counting allocator: it only
// forwards to malloc and free (the sanitizers still see every block) and counts per thread, and
// here also the bytes the C++ heap holds.
#define COUNTING_ALLOCATOR_LIVE_BYTES
#include "bench/CountingAllocator.h"

#include "support/AllocationCounter.h"

namespace testsupport {

AllocationCounter::AllocationCounter() : start_(static_cast<std::uint64_t>(benchsupport::ThreadAllocationCount())) {}

std::uint64_t AllocationCounter::Count() const {
    return static_cast<std::uint64_t>(benchsupport::ThreadAllocationCount()) - start_;
}

long long LiveCppHeapBytes() { return benchsupport::LiveBytes(); }

}  // namespace testsupport
