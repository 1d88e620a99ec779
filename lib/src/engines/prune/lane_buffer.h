// Buffers the quadrature kernel reads and writes a vector of lanes at a
// time, each starting on a cache line: a row of lanes is then split across
// two lines by no load or store. (The rows needed no more than a double's
// alignment, but a buffer 16 bytes off a 32-byte boundary took the
// 600-leaf benchmark 1.15 times as long.)
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace runzelk {

constexpr std::size_t cache_line = 64;

template <class T>
struct cache_line_allocator {
    using value_type = T;
    cache_line_allocator() = default;
    template <class U>
    explicit cache_line_allocator(const cache_line_allocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(
            ::operator new (n * sizeof(T), std::align_val_t{cache_line}));
    }
    void deallocate(T* p, std::size_t) {
        ::operator delete (p, std::align_val_t{cache_line});
    }
    template <class U>
    bool operator==(const cache_line_allocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const cache_line_allocator<U>&) const {
        return false;
    }
};

using lane_doubles = std::vector<double, cache_line_allocator<double>>;

}  // namespace runzelk
