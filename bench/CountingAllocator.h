#pragma once
// Counts the heap allocations of a benchmark binary by replacing the global allocator, in all
// and on the calling thread alone (the GL driver's and other libraries' threads allocate too).
// Include it from exactly one source file of a binary (each *_bench.cpp is its own binary; the
// test binaries have it through tests/support/AllocationCounter.cpp). A binary that defines
// COUNTING_ALLOCATOR_LIVE_BYTES before including it also keeps the bytes of the blocks it holds,
// which C code such as the GL driver does not take from it; benchmarks leave that out, so what
// they time is the allocation alone.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace benchsupport {

inline std::atomic<long long> g_allocations{0};
inline thread_local long long t_allocations = 0;

#ifdef COUNTING_ALLOCATOR_LIVE_BYTES
inline std::atomic<long long> g_liveBytes{0};
#endif

inline long long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
inline long long ThreadAllocationCount() { return t_allocations; }
#ifdef COUNTING_ALLOCATOR_LIVE_BYTES
// Bytes of the blocks operator new gave out and operator delete has not taken back, as the
// allocator sized them, over all threads.
inline long long LiveBytes() { return g_liveBytes.load(std::memory_order_relaxed); }
#endif

}  // namespace benchsupport

// GCC cannot see that this pair matches and warns about free() on memory from operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    benchsupport::g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++benchsupport::t_allocations;
    if (void* p = std::malloc(size ? size : 1)) {
#ifdef COUNTING_ALLOCATOR_LIVE_BYTES
        benchsupport::g_liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
#endif
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
#ifdef COUNTING_ALLOCATOR_LIVE_BYTES
    if (p) benchsupport::g_liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
#endif
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
