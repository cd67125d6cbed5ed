#include "krocore/utility/MemoryRecycler.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "debug/SeamHooks.h"
#include "utility/LockedPool.h"

namespace krocore {
namespace utility {

namespace {

// Power-of-two capacities from 64 bytes to 256 KiB, each a pool behind its
// own lock; a buffer given back is reused by the next request of its
// class. Larger buffers come straight from the heap with the size asked for.
constexpr size_t kSmallestShift = 6;
constexpr size_t kLargestShift = 18;
constexpr size_t kClassCount = kLargestShift - kSmallestShift + 1;
constexpr size_t kLargest = size_t{1} << kLargestShift;
// A pool grows by chunks of about this many bytes (at least one buffer).
constexpr size_t kChunkBytes = size_t{1} << 20;

LockedPool& ClassAt(size_t index) {
    // Never destroyed: buffers held by other statics may come back at exit.
    static std::array<LockedPool*, kClassCount>* classes = [] {
        auto* made = new std::array<LockedPool*, kClassCount>();
        for (size_t i = 0; i < kClassCount; ++i) {
            const size_t capacity = size_t{1} << (kSmallestShift + i);
            const size_t perChunk = kChunkBytes / capacity;
            (*made)[i] = new LockedPool(capacity, perChunk < 32 ? perChunk : 32, perChunk);
        }
        return made;
    }();
    return *(*classes)[index];
}

// The class whose capacity is the smallest power of two of at least `size`.
size_t ClassFor(size_t size) {
    size_t index = 0;
    while ((size_t{1} << (kSmallestShift + index)) < size) ++index;
    return index;
}

}  // namespace

void* MemoryRecycler::Allocate(size_t size, size_t& granted) {
    if (size > kLargest) {
        void* buffer = std::malloc(size);
        if (!buffer) throw std::bad_alloc();
        granted = size;
        return buffer;
    }
    const size_t index = ClassFor(size);
    void* buffer = ClassAt(index).Allocate();
    granted = size_t{1} << (kSmallestShift + index);
    return buffer;
}

void MemoryRecycler::Recycle(void* pointer, size_t capacity) {
    seams::ObserveRecycle(pointer, capacity);
    if (!pointer) return;
    if (capacity > kLargest) {
        std::free(pointer);
        return;
    }
    const size_t index = ClassFor(capacity);
    // Giving a buffer to the wrong pool would corrupt it; refuse instead.
    if (capacity != (size_t{1} << (kSmallestShift + index)))
        throw std::invalid_argument("MemoryRecycler::Recycle: capacity was not granted by Allocate");
    ClassAt(index).Free(pointer);
}

RecycledMemory::RecycledMemory(size_t byteCount) {
    if (byteCount == 0) return;
    size_t granted = 0;
    data = static_cast<const unsigned char*>(MemoryRecycler::Allocate(byteCount, granted));
    size = byteCount;
    capacity = granted;
}

RecycledMemory::~RecycledMemory() { ReleaseContent(); }

void RecycledMemory::ReleaseContent() noexcept {
    if (owner) {
        owner.reset();
    } else if (data) {
        // Only an own buffer reaches here: borrowed bytes always come with an owner.
        MemoryRecycler::Recycle(const_cast<unsigned char*>(data), static_cast<size_t>(capacity));
    }
    data = nullptr;
    size = 0;
    capacity = 0;
}

}  // namespace utility
}  // namespace krocore
