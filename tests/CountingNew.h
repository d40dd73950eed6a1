#pragma once
// A global operator new that remembers the largest request and can fail on request, for tests
// of what code allocates and of how it survives running out of memory. It replaces the
// program's operator new: include it in one file of a test program only.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace CountingNew {

/// The largest size asked of operator new since the last Watch.
inline std::atomic<std::size_t> Largest{0};
/// Allocations still let through before one fails; negative: none fails.
inline std::atomic<long> FailAfter{-1};

/// Starts watching: Largest from zero, and (failAfter >= 0) the allocation after that many
/// fails with std::bad_alloc.
inline void Watch(long failAfter = -1)
{
    Largest = 0;
    FailAfter = failAfter;
}

/// Ends the failing; true when the failure planned by Watch happened.
inline bool Failed()
{
    return FailAfter.exchange(-1) == -1;
}

}  // namespace CountingNew

void* operator new(std::size_t size)
{
    std::size_t seen = CountingNew::Largest.load(std::memory_order_relaxed);
    while (size > seen && !CountingNew::Largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    long left = CountingNew::FailAfter.load(std::memory_order_relaxed);
    while (left >= 0 && !CountingNew::FailAfter.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    if (left == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
