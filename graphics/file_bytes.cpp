#include "graphics/file_bytes.h"

#include <algorithm>
#include <climits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _MSC_VER
#include <io.h>
#include <stdio.h>  // SEEK_END and SEEK_SET, which <unistd.h> gives elsewhere
#else
#include <unistd.h>
#endif

#ifdef _MSC_VER
// Microsoft's compiler has the same calls under underscore names only (the plain ones are
// deprecated there, and it has no lseek64).
#define close _close
#define lseek64 _lseeki64
#define open _open
#define read _read
#define stat _stat64  // the record and the call, with a 64-bit size
#define S_ISREG(mode) (((mode) & _S_IFMT) == _S_IFREG)
#endif

// The descriptor calls below are the ones C++ file streams make underneath; calling them directly
// keeps the C++ library's locale machinery, which file streams bring along, out of the exe.
#ifndef O_BINARY
#define O_BINARY 0  // only Windows has a text mode to turn off
#endif

namespace {

void SetProblem(std::string* problem, const char* text) {
    if (problem != nullptr) {
        *problem = text;
    }
}

// Closes the file on every path out of ReadWholeFile.
struct OpenFile {
    int descriptor;
    ~OpenFile() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
};

// Reads until the buffer is full or the file ends; false on a read error or an early end.
bool ReadAll(int descriptor, unsigned char* buffer, size_t size) {
    while (size > 0) {
        // A single read takes at most an int's worth of bytes on Windows.
        const auto count =
            read(descriptor, buffer, static_cast<unsigned int>(std::min<size_t>(size, INT_MAX)));
        if (count <= 0) {
            return false;
        }
        buffer += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes, std::string* problem) {
    // A folder or a device has no size to read whole (some systems open folders as files and
    // report an absurd size for them).
    struct stat status;
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
        SetProblem(problem, "is not a file");
        return false;
    }
    const OpenFile file = {open(path, O_RDONLY | O_BINARY)};
    if (file.descriptor < 0) {
        SetProblem(problem, "could not be opened");
        return false;
    }
    // 64-bit offsets on every system (lseek's are 32 bits on Windows).
    const auto size = lseek64(file.descriptor, 0, SEEK_END);
    if (size < 0 || lseek64(file.descriptor, 0, SEEK_SET) != 0) {
        SetProblem(problem, "could not be read");
        return false;
    }
    // A file too large for memory is refused like any unreadable one; on a 32-bit system its size
    // may not even fit in size_t.
    if (static_cast<unsigned long long>(size) > bytes.max_size()) {
        SetProblem(problem, "is too large to read");  // by its size alone
        return false;  // before any memory is asked for
    }
    try {
        bytes.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        SetProblem(problem, "is too large to read");
        return false;
    }
    if (!ReadAll(file.descriptor, bytes.data(), bytes.size())) {
        bytes.clear();
        SetProblem(problem, "could not be read");
        return false;
    }
    return true;
}
