// Small-block allocator: pooled blocks for the many short strings, map nodes and
// shared records the tool makes. Thread-safe; blocks too large for the pools go
// to the general heap. STLAllocator adapts it for standard containers and
// boost::allocate_shared.
#pragma once

#include <cstddef>
#include <new>

namespace krocore {
namespace utility {

class SmallBlockAllocator {
public:
    // Returns a block of at least `size` bytes, aligned for any scalar type.
    // Throws std::bad_alloc when no memory is left. A size of 0 gives a valid,
    // unique block.
    static void* Allocate(size_t size);
    // Gives back a block from Allocate; `size` must be the size asked for.
    static void Dispose(void* pointer, size_t size) noexcept;
};

template <class T>
class STLAllocator {
public:
    using value_type = T;

    STLAllocator() noexcept = default;
    template <class U>
    STLAllocator(const STLAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(SmallBlockAllocator::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { SmallBlockAllocator::Dispose(p, n * sizeof(T)); }

    template <class U>
    struct rebind {
        using other = STLAllocator<U>;
    };
};

template <class T, class U>
bool operator==(const STLAllocator<T>&, const STLAllocator<U>&) noexcept { return true; }
template <class T, class U>
bool operator!=(const STLAllocator<T>&, const STLAllocator<U>&) noexcept { return false; }

}  // namespace utility
}  // namespace krocore
