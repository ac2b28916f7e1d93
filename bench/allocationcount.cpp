/*
 * Replaces malloc, calloc and realloc with versions that add one to a process-wide and a
 * per-thread counter before forwarding, so a caller reads a count before and after its work and
 * takes the difference.
 */
#include "allocationcount.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<long> g_allocations{0};
thread_local long t_allocations = 0;

void countAllocation()
{
    // Relaxed order is enough, since the count guards no other data.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
}
} // namespace

long heapAllocations()
{
    return g_allocations.load(std::memory_order_relaxed);
}

long threadHeapAllocations()
{
    return t_allocations;
}

// These definitions take the place of glibc's and hand every request to glibc's own allocator.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    countAllocation();
    return __libc_realloc(p, size);
}
}
