#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace testsupport {
namespace {

thread_local std::uint64_t allocations = 0;
thread_local bool counting = false;

}  // namespace

AllocationCounter::AllocationCounter() : start_(allocations), outer_(!counting) { counting = true; }

AllocationCounter::~AllocationCounter() {
    if (outer_) counting = false;
}

std::uint64_t AllocationCounter::Count() const { return allocations - start_; }

}  // namespace testsupport

// GCC cannot see that these pairs match and warns about free() on memory from operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (testsupport::counting) ++testsupport::allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
