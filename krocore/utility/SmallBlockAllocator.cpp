#include "krocore/utility/SmallBlockAllocator.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include <boost/pool/pool.hpp>

namespace krocore {
namespace utility {

namespace {

// Size classes of 16-byte steps up to 256 bytes, each a boost::pool behind its
// own lock. Larger blocks go straight to the heap.
constexpr size_t kGranule = 16;
constexpr size_t kClassCount = 16;
constexpr size_t kLargest = kGranule * kClassCount;

struct SizeClass {
    std::mutex lock;
    boost::pool<boost::default_user_allocator_malloc_free> pool;
    explicit SizeClass(size_t blockSize) : pool(blockSize, 256) {}
};

struct Pools {
    std::array<SizeClass*, kClassCount> classes{};
    Pools() {
        for (size_t i = 0; i < kClassCount; ++i) classes[i] = new SizeClass((i + 1) * kGranule);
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
    SizeClass& sc = *ThePools().classes[ClassOf(size)];
    void* p;
    {
        std::lock_guard<std::mutex> guard(sc.lock);
        p = sc.pool.malloc();
    }
    if (!p) throw std::bad_alloc();
    return p;
}

void SmallBlockAllocator::Dispose(void* pointer, size_t size) noexcept {
    if (!pointer) return;
    if (size > kLargest) {
        std::free(pointer);
        return;
    }
    SizeClass& sc = *ThePools().classes[ClassOf(size)];
    std::lock_guard<std::mutex> guard(sc.lock);
    sc.pool.free(pointer);
}

}  // namespace utility
}  // namespace krocore
