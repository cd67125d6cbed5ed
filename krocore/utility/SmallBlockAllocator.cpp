#include "krocore/utility/SmallBlockAllocator.h"

#include <array>
#include <cstdlib>
#include <new>

#include "utility/LockedPool.h"

namespace krocore {
namespace utility {

namespace {

// Size classes of 16-byte steps up to 256 bytes, each a pool behind its own
// lock. Larger blocks go straight to the heap.
constexpr size_t kGranule = 16;
constexpr size_t kClassCount = 16;
constexpr size_t kLargest = kGranule * kClassCount;

struct Pools {
    std::array<LockedPool*, kClassCount> classes{};
    Pools() {
        for (size_t i = 0; i < kClassCount; ++i) classes[i] = new LockedPool((i + 1) * kGranule, 256);
    }
    // Never destroyed: shares released by other static destructors may still
    // give blocks back at exit.
};

Pools& ThePools() {
    static Pools* pools = new Pools();
    return *pools;
}

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

}  // namespace

void* SmallBlockAllocator::Allocate(size_t size) {
    if (size > kLargest) {
        void* p = std::malloc(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    return ThePools().classes[ClassOf(size)]->Allocate();
}

void SmallBlockAllocator::Dispose(void* pointer, size_t size) noexcept {
    if (!pointer) return;
    if (size > kLargest) {
        std::free(pointer);
        return;
    }
    ThePools().classes[ClassOf(size)]->Free(pointer);
}

}  // namespace utility
}  // namespace krocore
