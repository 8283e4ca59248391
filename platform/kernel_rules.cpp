// The kernel's rules (kernel_rules.h), compiled into each side of the platform.
#include "platform/kernel_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/system_texts.h"

namespace system_rules {

namespace {

// A made-up handle that is only compared, never followed as a pointer. Every load of the library
// gives this same value.
const HMODULE kOpenGlLibrary = reinterpret_cast<HMODULE>(0x70010);

enum class PathKind { Missing, File, Folder, Unreadable };

// Anything that exists and is no folder counts as a file. A failure other than a missing path,
// such as a folder that may not be searched, is Unreadable.
PathKind KindOf(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) {
        // A path through a file is as missing as one through no folder.
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unreadable;
    }
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

// Windows takes either slash.
DWORD MissingFileError(const std::string& path) {
    // For "data/a.bin" the answer depends on "data": if that is a folder only the file is missing,
    // otherwise the path is. A name without a slash lies in the current folder, which needs no
    // check.
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        return kErrorFileNotFound;
    }
    // A slash in first place is kept, as the root folder's name would otherwise be empty.
    const std::string folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    return KindOf(folder.c_str()) == PathKind::Folder ? kErrorFileNotFound : kErrorPathNotFound;
}

}  // namespace

DWORD FormatSystemMessage(LocalMemory& memory, DWORD flags, DWORD messageId, LPSTR buffer,
                          DWORD size, DWORD* lastError) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
        *lastError = kErrorInvalidParameter;
        return 0;
    }
    const char* text = system_texts::WindowsErrorText(messageId);
    if (text == nullptr) {
        *lastError = kErrorMessageNotFound;
        return 0;
    }
    const size_t length = std::strlen(text);
    // In this mode `buffer` is really the address of the caller's pointer, hence the cast below,
    // and `size` is a minimum. A text of 5 characters with size 0 gets 6 bytes, with size 64 it
    // gets 64.
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        char* block = static_cast<char*>(std::calloc(std::max<size_t>(length + 1, size), 1));
        if (block == nullptr) {
            *lastError = kErrorNotEnoughMemory;
            return 0;
        }
        // The terminator is not copied: calloc has already zeroed the byte after the text.
        std::memcpy(block, text, length);
        // Listed so that FreeLocal accepts the block later and FreeAllLocal can free it if the
        // caller never does.
        memory.blocks.push_back(block);
        *reinterpret_cast<char**>(buffer) = block;
    } else {
        // Too small a buffer is left as it was.
        if (size < length + 1) {
            *lastError = kErrorInsufficientBuffer;
            return 0;
        }
        std::memcpy(buffer, text, length + 1);
    }
    return static_cast<DWORD>(length);
}

HLOCAL FreeLocal(LocalMemory& memory, HLOCAL block, DWORD* lastError) {
    if (block == nullptr) {
        return nullptr;
    }
    // Only the exact start of a listed block matches. The entry goes before the memory does, so a
    // second call with the same pointer is refused and never reaches free.
    const auto found = std::find(memory.blocks.begin(), memory.blocks.end(), block);
    if (found == memory.blocks.end()) {
        *lastError = kErrorInvalidHandle;
        return block;
    }
    memory.blocks.erase(found);
    std::free(block);
    return nullptr;
}

void FreeAllLocal(LocalMemory& memory) {
    for (void* block : memory.blocks) {
        std::free(block);
    }
    // Emptied so that a later FreeLocal or FreeAllLocal cannot free these blocks again.
    memory.blocks.clear();
}

HMODULE LoadOpenGlLibrary(OpenGlLibrary& library, LPCSTR fileName, DWORD* lastError) {
    if (!IsOpenGlLibraryName(fileName)) {
        *lastError = kErrorModNotFound;
        return nullptr;
    }
    // Loads are counted, so the handle stays valid until each has been matched by a
    // FreeOpenGlLibrary.
    ++library.references;
    return kOpenGlLibrary;
}

FARPROC OpenGlLibraryProcAddress(const OpenGlLibrary& library, HMODULE module, LPCSTR name,
                                 DWORD* lastError) {
    // The right handle alone is not enough: with no load outstanding it is as invalid as a foreign
    // one.
    if (module != kOpenGlLibrary || library.references == 0) {
        *lastError = kErrorInvalidHandle;
        return nullptr;
    }
    // A null name is reported like an unknown one, as a procedure not found.
    const FARPROC address = name == nullptr ? nullptr : OpenGlLibraryExport(name);
    if (address == nullptr) {
        *lastError = kErrorProcNotFound;
    }
    return address;
}

BOOL FreeOpenGlLibrary(OpenGlLibrary& library, HMODULE module, DWORD* lastError) {
    // Refusing at zero also keeps the count from going negative, which would make a later load
    // look unloaded.
    if (module != kOpenGlLibrary || library.references == 0) {
        *lastError = kErrorInvalidHandle;
        return FALSE;
    }
    --library.references;
    return TRUE;
}

bool AccessReads(DWORD access) {
    // Either bit is enough, and access that asks for both reading and writing passes this test and
    // AccessWrites alike.
    return (access & (GENERIC_READ | 0x0001)) != 0;
}

bool AccessWrites(DWORD access) {
    return (access & (GENERIC_WRITE | 0x0002)) != 0;
}

DWORD OpenForReadingError(LPCSTR fileName, DWORD desiredAccess, DWORD creationDisposition) {
    // In Windows' order: the name, then the parameters, then what is on the disk.
    if (fileName == nullptr || fileName[0] == '\0') {
        return kErrorPathNotFound;
    }
    // Since this comes before the disk is looked at, a missing file opened for writing gives the
    // parameter error, not file not found.
    if (creationDisposition != OPEN_EXISTING || AccessWrites(desiredAccess)) {
        return kErrorInvalidParameter;
    }
    switch (KindOf(fileName)) {
        case PathKind::File: return kErrorSuccess;
        case PathKind::Missing: return MissingFileError(fileName);
        case PathKind::Folder:
        case PathKind::Unreadable: return kErrorAccessDenied;
    }
    // Each PathKind has returned above; this gives the function a value on the path the compiler
    // cannot rule out.
    return kErrorAccessDenied;
}

BOOL FileSizeOf(int descriptor, LARGE_INTEGER* size, DWORD* lastError) {
    struct stat info;
    // On failure `size` is left untouched, so callers must look at the result first.
    if (descriptor < 0 || fstat(descriptor, &info) != 0) {
        *lastError = kErrorInvalidHandle;
        return FALSE;
    }
    size->QuadPart = static_cast<LONGLONG>(info.st_size);
    return TRUE;
}

BOOL ReadFromFile(int descriptor, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                  DWORD* lastError) {
    if (descriptor < 0) {
        *lastError = kErrorInvalidHandle;
        return FALSE;
    }
    // A null buffer is accepted for a read of 0 bytes, as nothing would be written to it.
    if (bytesRead == nullptr || (buffer == nullptr && bytesToRead != 0)) {
        *lastError = kErrorInvalidParameter;
        return FALSE;
    }
    // A single read, which may give fewer bytes than asked. At the end of the file it gives 0, and
    // that is success with a count of 0, so callers must check the count as well as the result.
    const ssize_t got = read(descriptor, buffer, bytesToRead);
    if (got < 0) {
        *bytesRead = 0;
        *lastError = kErrorAccessDenied;
        return FALSE;
    }
    *bytesRead = static_cast<DWORD>(got);
    return TRUE;
}

BOOL CloseFile(int descriptor, DWORD* lastError) {
    if (descriptor < 0) {
        *lastError = kErrorInvalidHandle;
        return FALSE;
    }
    // The system reuses descriptor numbers, so a second close with an old one could shut a file
    // opened since.
    close(descriptor);
    return TRUE;
}

}  // namespace system_rules
