// The C runtime's file calls that the game and this layer make (open, read, lseek, close, stat,
// fstat, access), on the page's files: the data package that page_files.js fetched. The page's
// link routes those calls here (--wrap, browser/CMakeLists.txt), so the page needs none of the
// runtime's own file system. Read-only, as the package is.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "browser/internal.h"

namespace {

constexpr int kFirstDescriptor = 3;  // after standard input, output and error
// Slots 0 to 15 are descriptors 3 to 18.
constexpr int kDescriptors = 16;
// These two match the special answers of kelvo_page_file_size; sizes from 0 up are real files.
constexpr long kNoEntry = -1;
constexpr long kFolder = -2;

// Holds no bytes: each read asks the page again by path and position.
struct OpenFile {
    bool open;
    std::string path;
    off_t position;
};
OpenFile g_files[kDescriptors];

// Null for a closed slot or a number outside the table. Descriptors 0 to 2 give a negative slot
// and so are refused as well.
OpenFile* FileOf(int descriptor) {
    const int slot = descriptor - kFirstDescriptor;
    if (slot < 0 || slot >= kDescriptors || !g_files[slot].open) {
        return nullptr;
    }
    return &g_files[slot];
}

int Fail(int error) {
    errno = error;
    return -1;
}

// kNoEntry has no case here: stat turns it away first, and fstat asks about a path that open has
// already found.
void Describe(long size, struct stat* status) {
    std::memset(status, 0, sizeof(*status));
    status->st_mode = size == kFolder ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    status->st_nlink = 1;
    status->st_size = size == kFolder ? 0 : size;
}

}  // namespace

extern "C" {

// The optional mode argument is never read, as it only matters with O_CREAT, which is refused
// before the path is looked up.
int __wrap_open(const char* path, int flags, ...) {
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0) {
        return Fail(EROFS);
    }
    const long size = kelvo_page_file_size(path);
    if (size == kNoEntry) {
        return Fail(ENOENT);
    }
    // Folders never get a descriptor; only stat and access answer for them.
    if (size == kFolder) {
        return Fail(EISDIR);
    }
    // Takes the lowest free slot, so a closed descriptor's number is soon reused. With 16 files
    // open, the next open fails with EMFILE.
    for (int slot = 0; slot < kDescriptors; ++slot) {
        if (!g_files[slot].open) {
            g_files[slot] = OpenFile{true, path, 0};
            return kFirstDescriptor + slot;
        }
    }
    return Fail(EMFILE);
}

ssize_t __wrap_read(int descriptor, void* buffer, size_t count) {
    OpenFile* file = FileOf(descriptor);
    if (file == nullptr) {
        return Fail(EBADF);
    }
    const long read = kelvo_page_file_read(file->path.c_str(), static_cast<long>(file->position),
                                           buffer, static_cast<long>(count));
    // Moves by what was copied, not by what was asked: 10 bytes copied from position 90 leave it
    // at 100, even if count was 50.
    file->position += read;
    return read;
}

off_t __wrap_lseek(int descriptor, off_t offset, int origin) {
    OpenFile* file = FileOf(descriptor);
    if (file == nullptr) {
        return Fail(EBADF);
    }
    off_t base = 0;
    if (origin == SEEK_CUR) {
        base = file->position;
    } else if (origin == SEEK_END) {
        base = kelvo_page_file_size(file->path.c_str());
    } else if (origin != SEEK_SET) {
        return Fail(EINVAL);
    }
    // Checked before the position is stored, so a failed seek leaves it unchanged. In a 100-byte
    // file, SEEK_END with -10 gives 90 and with -101 fails. A place past the end is accepted.
    if (base + offset < 0) {
        return Fail(EINVAL);
    }
    file->position = base + offset;
    return file->position;
}

int __wrap_close(int descriptor) {
    OpenFile* file = FileOf(descriptor);
    if (file == nullptr) {
        return Fail(EBADF);
    }
    // Frees the slot; closing the same descriptor again gives EBADF until an open reuses it.
    file->open = false;
    file->path.clear();
    return 0;
}

int __wrap_stat(const char* path, struct stat* status) {
    const long size = kelvo_page_file_size(path);
    if (size == kNoEntry) {
        return Fail(ENOENT);
    }
    Describe(size, status);
    return 0;
}

int __wrap_fstat(int descriptor, struct stat* status) {
    const OpenFile* file = FileOf(descriptor);
    if (file == nullptr) {
        return Fail(EBADF);
    }
    Describe(kelvo_page_file_size(file->path.c_str()), status);
    return 0;
}

// Asking to write fails even for a missing path. Other modes only test that the path exists, as a
// file or a folder.
int __wrap_access(const char* path, int mode) {
    if ((mode & W_OK) != 0) {
        return Fail(EROFS);
    }
    return kelvo_page_file_size(path) == kNoEntry ? Fail(ENOENT) : 0;
}

}  // extern "C"
