// The C runtime's file descriptor calls as the game meets them on Windows: open, read, lseek64
// and close reach the host's own, except that a descriptor opened without O_BINARY is in text
// mode, that a test can make a read short or a call fail, and that a close of a descriptor that
// open did not give is counted: the Windows C runtime may end the program there. The builds that
// link the double route those calls here at link time (see CMakeLists.txt), as they do the
// heap's.
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "testdouble/fake.h"
#include "testdouble/internal.h"

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int descriptor, void* buffer, size_t size);
off64_t __real_lseek64(int descriptor, off64_t offset, int origin);
int __real_close(int descriptor);
}

namespace {

// Without a heap, so that a refused allocation cannot get in the way of a file call.
constexpr int kDescriptors = 1024;
bool g_textMode[kDescriptors] = {};
// Given by open and not yet taken back by close. Kept across Reset, as the descriptors are.
bool g_given[kDescriptors] = {};
int g_strayCloses = 0;
size_t g_readLimit = 0;

struct Failure {
    const char* function;  // "read" or "lseek64"
    int calls;             // still to come before the failing one
    int error;
};
Failure g_failure = {"", 0, 0};

bool FailsNow(const char* function) {
    if (g_failure.calls == 0 || std::strcmp(function, g_failure.function) != 0) {
        return false;
    }
    if (--g_failure.calls > 0) {
        return false;
    }
    errno = g_failure.error;
    return true;
}

bool InTextMode(int descriptor) {
    return descriptor >= 0 && descriptor < kDescriptors && g_textMode[descriptor];
}

// A text-mode read: the byte 0x1A marks the end of the file, and CR LF comes out as LF.
ssize_t ReadText(int descriptor, unsigned char* buffer, size_t size) {
    size_t count = 0;
    while (count < size) {
        unsigned char byte;
        const ssize_t got = __real_read(descriptor, &byte, 1);
        if (got < 0 && count == 0) {
            return -1;
        }
        if (got <= 0) {
            break;
        }
        if (byte == 0x1A) {
            // Stay on the mark, so that every later read ends there too.
            __real_lseek64(descriptor, -1, SEEK_CUR);
            break;
        }
        if (byte == '\r') {
            unsigned char next;
            if (__real_read(descriptor, &next, 1) == 1) {
                if (next == '\n') {
                    byte = '\n';
                } else {
                    __real_lseek64(descriptor, -1, SEEK_CUR);
                }
            }
        }
        buffer[count++] = byte;
    }
    return static_cast<ssize_t>(count);
}

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int descriptor = __real_open(path, flags & ~O_BINARY, mode);
    if (descriptor >= 0 && descriptor < kDescriptors) {
        g_textMode[descriptor] = (flags & O_BINARY) == 0;
        g_given[descriptor] = true;
    }
    return descriptor;
}

ssize_t __wrap_read(int descriptor, void* buffer, size_t size) {
    if (FailsNow("read")) {
        return -1;
    }
    if (g_readLimit != 0 && size > g_readLimit) {
        size = g_readLimit;
    }
    return InTextMode(descriptor) ? ReadText(descriptor, static_cast<unsigned char*>(buffer), size)
                                  : __real_read(descriptor, buffer, size);
}

off64_t __wrap_lseek64(int descriptor, off64_t offset, int origin) {
    return FailsNow("lseek64") ? -1 : __real_lseek64(descriptor, offset, origin);
}

int __wrap_close(int descriptor) {
    // Above the table nothing is known of a descriptor: it is taken as given.
    if (descriptor < 0 || (descriptor < kDescriptors && !g_given[descriptor])) {
        ++g_strayCloses;
    }
    if (descriptor >= 0 && descriptor < kDescriptors) {
        g_textMode[descriptor] = false;
        g_given[descriptor] = false;
    }
    return __real_close(descriptor);
}

}  // extern "C"

namespace fake {

void LimitReadsTo(size_t bytes) {
    g_readLimit = bytes;
}

void FailCrtCall(const char* function, int nth, int error) {
    g_failure = Failure{function, nth, error};
}

int StrayCloses() {
    return g_strayCloses;
}

namespace detail {
void ForgetStrayCloses() {
    g_strayCloses = 0;
}
}  // namespace detail

}  // namespace fake
