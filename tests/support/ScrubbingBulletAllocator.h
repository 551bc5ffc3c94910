#pragma once
// While installed, every block Bullet frees is overwritten first: Bullet's own code is not
// instrumented, so an object it reads after it was freed would otherwise go unseen by ASan. Install
// it before anything of Bullet is made and let it go last.

#include <LinearMath/btAlignedAllocator.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace testsupport {

struct ScrubbingBulletAllocator {
    ScrubbingBulletAllocator() { btAlignedAllocSetCustom(Alloc, Free); }
    ~ScrubbingBulletAllocator() { btAlignedAllocSetCustom(nullptr, nullptr); }
    ScrubbingBulletAllocator(const ScrubbingBulletAllocator&) = delete;
    ScrubbingBulletAllocator& operator=(const ScrubbingBulletAllocator&) = delete;

    static void* Alloc(std::size_t size) {
        auto* block = static_cast<std::max_align_t*>(std::malloc(sizeof(std::max_align_t) + size));
        *reinterpret_cast<std::size_t*>(block) = size;
        return block + 1;
    }
    static void Free(void* memory) {
        if (!memory) return;
        std::max_align_t* block = static_cast<std::max_align_t*>(memory) - 1;
        std::memset(memory, 0xA5, *reinterpret_cast<std::size_t*>(block));
        std::free(block);
    }
};

}  // namespace testsupport
