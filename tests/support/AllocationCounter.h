#pragma once
// Counts the C++ heap allocations (operator new) that the calling thread makes inside a scope, for
// tests of code that must not allocate once warm. Linking this pulls in a replacement of the global
// operator new and delete for the whole test binary; it only forwards to malloc and free (so the
// sanitizers still see every block) and counts while a counter is alive on that thread.

#include <cstdint>

namespace testsupport {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations of this thread since the counter was made.
    std::uint64_t Count() const;

private:
    std::uint64_t start_ = 0;
    bool outer_ = false;
};

}  // namespace testsupport
