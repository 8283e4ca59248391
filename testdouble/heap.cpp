// The C runtime's heap as the game meets it: every block malloc and new (std::nothrow) hand out
// holds leftovers, never a lucky zero, and a request the heap cannot serve fails the way the
// real one does (null from malloc and new (std::nothrow), std::bad_alloc from new). The builds
// that link the double route those calls here at link time (see CMakeLists.txt); the runtime
// libraries' own calls do not come here.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "testdouble/fake.h"

extern "C" {
void* __real_malloc(size_t size);
void* __real__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag);
void* __real__Znwm(size_t size);
}

namespace {

// 0: every request is served.
size_t g_failFrom = 0;

bool Refused(size_t size) {
    return g_failFrom != 0 && size >= g_failFrom;
}

// What a reused block of the real heap may hold; not 0, so a missing terminator shows.
void* Soiled(void* block, size_t size) {
    if (block != nullptr) {
        std::memset(block, 0xA5, size);
    }
    return block;
}

}  // namespace

extern "C" {

void* __wrap_malloc(size_t size) {
    if (Refused(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return Soiled(__real_malloc(size), size);
}

// new (std::nothrow) T[n]
void* __wrap__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) {
    return Refused(size) ? nullptr : Soiled(__real__ZnamRKSt9nothrow_t(size, tag), size);
}

// new T, and the standard containers' allocations
void* __wrap__Znwm(size_t size) {
    if (Refused(size)) {
        throw std::bad_alloc();
    }
    return __real__Znwm(size);
}

}  // extern "C"

namespace fake {

void FailAllocationsFrom(size_t size) {
    g_failFrom = size;
}

}  // namespace fake
