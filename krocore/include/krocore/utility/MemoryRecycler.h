// MemoryRecycler: a pool of reusable byte buffers. RecycledMemory: a shared,
// read-only byte buffer that is empty, owns a buffer from MemoryRecycler, or
// borrows bytes kept alive by a share of their owner.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "krocore/utility/SmallBlockAllocator.h"

namespace krocore {
namespace utility {

class MemoryRecycler {
public:
    // A buffer of at least `size` bytes; `granted` receives its real capacity.
    // Throws std::bad_alloc when no memory is left.
    static void* Allocate(size_t size, size_t& granted);
    // Takes back a buffer from Allocate with the capacity it granted. Throws
    // std::invalid_argument for a capacity that Allocate never grants.
    static void Recycle(void* pointer, size_t capacity);
};

class RecycledMemory {
public:
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;                 // 0 when the bytes are borrowed
    boost::shared_ptr<const void> owner;   // non-empty only when borrowed

    explicit RecycledMemory(size_t size);
    ~RecycledMemory();
    RecycledMemory(const RecycledMemory&) = delete;
    RecycledMemory& operator=(const RecycledMemory&) = delete;

    // Drops the present content and borrows `size` bytes at `bytes` from `newOwner`.
    template <class T>
    void AttachToExternalBuffer(const boost::shared_ptr<T>& newOwner, char* bytes, size_t byteCount) {
        // The new share is taken before the old one goes, so attaching bytes of
        // the present owner is safe.
        boost::shared_ptr<const void> share(newOwner);
        ReleaseContent();
        capacity = 0;
        data = reinterpret_cast<const unsigned char*>(bytes);
        size = byteCount;
        owner.swap(share);
    }

    // A new borrowed buffer over `byteCount` bytes at `bytes`, kept alive by `owner`.
    // The RecycledMemory and its counts are one block from the small-block allocator.
    template <class T>
    static boost::shared_ptr<const RecycledMemory> AdaptAsRecycledMemory(const boost::shared_ptr<const T>& ownerShare,
                                                                       const void* bytes, size_t byteCount) {
        boost::shared_ptr<RecycledMemory> memory =
            boost::allocate_shared<RecycledMemory>(STLAllocator<RecycledMemory>(), size_t{0});
        memory->AttachToExternalBuffer(ownerShare, static_cast<char*>(const_cast<void*>(bytes)), byteCount);
        return memory;
    }

private:
    void ReleaseContent() noexcept;
};

}  // namespace utility
}  // namespace krocore
