// The counter behind CountedAllocations: the link routes this program's calls of the C runtime's
// allocators here (--wrap), and links the C++ runtime in, so that operator new and the growth of
// std::string, which the shared C++ runtime would make inside itself, are calls of this program
// too. The shared libraries' own calls (SDL's, libGL's, the driver's) go straight to the C
// runtime.
#include <atomic>
#include <cstddef>

#include "bench/heap_count.h"

namespace {

// The program's own code runs on one thread, but the counter costs nothing to make safe.
std::atomic<long long> g_allocations{0};

void Count() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __real_aligned_alloc(size_t alignment, size_t size);
int __real_posix_memalign(void** block, size_t alignment, size_t size);
void* __real_memalign(size_t alignment, size_t size);
char* __real_strdup(const char* text);
char* __real_strndup(const char* text, size_t size);

void* __wrap_malloc(size_t size) {
    Count();
    return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
    Count();
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, size_t size) {
    Count();
    return __real_realloc(block, size);
}

void* __wrap_aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __real_aligned_alloc(alignment, size);
}

int __wrap_posix_memalign(void** block, size_t alignment, size_t size) {
    Count();
    return __real_posix_memalign(block, alignment, size);
}

void* __wrap_memalign(size_t alignment, size_t size) {
    Count();
    return __real_memalign(alignment, size);
}

char* __wrap_strdup(const char* text) {
    Count();
    return __real_strdup(text);
}

char* __wrap_strndup(const char* text, size_t size) {
    Count();
    return __real_strndup(text, size);
}

}  // extern "C"

long long CountedAllocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
