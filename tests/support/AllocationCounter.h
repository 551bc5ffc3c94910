#pragma once
// Counts the C++ heap allocations (operator new) that the calling thread makes while a counter
// lives, for tests of code that must not allocate once warm. Linking this pulls in a replacement
// of the global operator new and delete for the whole test binary (bench/CountingAllocator.h).

#include <cstdint>

namespace testsupport {

class AllocationCounter {
public:
    AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations of this thread since the counter was made.
    std::uint64_t Count() const;

private:
    std::uint64_t start_ = 0;
};

// Bytes the whole program holds in blocks from operator new (the C++ heap): the game's own
// data, without what C libraries such as the GL driver keep through malloc.
long long LiveCppHeapBytes();

}  // namespace testsupport
