// A pool of equal-sized blocks (boost::pool) behind its own lock, for the
// allocators of this layer: shares may be released on any thread.
#pragma once

#include <cstddef>
#include <mutex>

#include <boost/pool/pool.hpp>

namespace krocore {
namespace utility {

class LockedPool {
public:
    // Blocks of `blockSize` bytes; the pool grows by `nextSize` blocks at first,
    // doubling up to `maxSize` blocks (0: no limit).
    LockedPool(size_t blockSize, size_t nextSize, size_t maxSize = 0) : mPool(blockSize, nextSize, maxSize) {}
    LockedPool(const LockedPool&) = delete;
    LockedPool& operator=(const LockedPool&) = delete;

    // One block; throws std::bad_alloc when none can be had.
    void* Allocate() {
        void* block;
        {
            std::lock_guard<std::mutex> guard(mLock);
            block = mPool.malloc();
        }
        if (!block) throw std::bad_alloc();
        return block;
    }
    // Gives back a block that Allocate of this pool returned.
    void Free(void* block) noexcept {
        std::lock_guard<std::mutex> guard(mLock);
        mPool.free(block);
    }

private:
    std::mutex mLock;
    boost::pool<boost::default_user_allocator_malloc_free> mPool;
};

}  // namespace utility
}  // namespace krocore
