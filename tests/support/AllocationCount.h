#pragma once

// Counts every allocation of the test program that includes this header, so that a test can show
// that a real-time path (the audio thread's per-sample or per-callback work) allocates nothing:
// read allocationCount() before and after and compare. Include it in exactly one source file of a
// test program: it replaces the global operator new and delete.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocation_count_detail {
inline std::atomic<std::uint64_t> allocations{0};
}  // namespace allocation_count_detail

inline std::uint64_t allocationCount() {
    return allocation_count_detail::allocations.load(std::memory_order_relaxed);
}

// The replacements pair malloc with free themselves; the compiler's new/delete pairing check
// cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocation_count_detail::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
