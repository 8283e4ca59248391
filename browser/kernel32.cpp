// The last error and the system's texts for it, the performance counter on the page's clock,
// the OpenGL library's exports, files in the page's packed data folder, and the debugger
// output, which is the browser's console.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "browser/internal.h"
#include "platform/system_rules.h"
#include "platform/system_texts.h"

using namespace browser;

namespace {

const HMODULE kOpenGlLibrary = Handle<HMODULE>(0x70010);

// A missing folder on the way is a different error from a missing file.
DWORD MissingFileError(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && slash != path &&
        access(std::string(path, slash).c_str(), F_OK) != 0) {
        return kErrorPathNotFound;
    }
    return kErrorFileNotFound;
}

int DescriptorOf(HANDLE file) {
    auto found = S().files.find(reinterpret_cast<uintptr_t>(file));
    return found == S().files.end() ? -1 : found->second;
}

}  // namespace

namespace browser {

State& S() {
    static State state;
    return state;
}

void SetError(DWORD code) {
    S().lastError = code;
}

}  // namespace browser

DWORD WINAPI GetLastError() {
    return S().lastError;
}

void WINAPI SetLastError(DWORD errorCode) {
    S().lastError = errorCode;
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                            va_list*) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
        SetError(kErrorInvalidParameter);
        return 0;
    }
    const char* text = system_texts::WindowsErrorText(messageId);
    if (text == nullptr) {
        SetError(kErrorMessageNotFound);
        return 0;
    }
    const size_t length = std::strlen(text);
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        char* allocation =
            static_cast<char*>(std::calloc(std::max<size_t>(length + 1, size), 1));
        if (allocation == nullptr) {
            SetError(8);  // not enough memory
            return 0;
        }
        std::memcpy(allocation, text, length);
        S().localAllocations.push_back(allocation);
        *reinterpret_cast<char**>(buffer) = allocation;
    } else {
        if (size < length + 1) {
            SetError(kErrorInsufficientBuffer);
            return 0;
        }
        std::memcpy(buffer, text, length + 1);
    }
    return static_cast<DWORD>(length);
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    if (memory == nullptr) {
        return nullptr;
    }
    auto& allocations = S().localAllocations;
    auto found = std::find(allocations.begin(), allocations.end(), memory);
    if (found == allocations.end()) {
        SetError(kErrorInvalidHandle);
        return memory;
    }
    allocations.erase(found);
    std::free(memory);
    return nullptr;
}

// Microseconds of the page's clock (performance.now()).
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1000000;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<LONGLONG>(kelvo_page_now_ms() * 1000.0);
    return TRUE;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    if (!system_rules::IsOpenGlLibraryName(fileName)) {
        SetError(kErrorModNotFound);
        return nullptr;
    }
    ++S().libraryReferences;
    return kOpenGlLibrary;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    if (module != kOpenGlLibrary || S().libraryReferences == 0) {
        SetError(kErrorInvalidHandle);
        return nullptr;
    }
    FARPROC address = procName == nullptr ? nullptr : system_rules::OpenGlLibraryExport(procName);
    if (address == nullptr) {
        SetError(kErrorProcNotFound);
    }
    return address;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    if (module != kOpenGlLibrary || S().libraryReferences == 0) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    --S().libraryReferences;
    return TRUE;
}

// The page's files cannot change under the game, so sharing never refuses an open.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD, HANDLE) {
    if (fileName == nullptr || creationDisposition != OPEN_EXISTING ||
        (desiredAccess & (GENERIC_WRITE | 0x0002)) != 0) {
        SetError(kErrorInvalidParameter);
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    if (stat(fileName, &info) != 0) {
        SetError(errno == ENOENT ? MissingFileError(fileName) : kErrorAccessDenied);
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(info.st_mode)) {
        SetError(kErrorAccessDenied);
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = open(fileName, O_RDONLY);
    if (descriptor < 0) {
        SetError(kErrorAccessDenied);
        return INVALID_HANDLE_VALUE;
    }
    const uintptr_t handle = S().nextFile++;
    S().files[handle] = descriptor;
    return Handle<HANDLE>(handle);
}

BOOL WINAPI GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
    const int descriptor = DescriptorOf(file);
    struct stat info;
    if (descriptor < 0 || fstat(descriptor, &info) != 0) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    fileSize->QuadPart = static_cast<LONGLONG>(info.st_size);
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED) {
    const int descriptor = DescriptorOf(file);
    if (descriptor < 0) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    if (bytesRead == nullptr || (buffer == nullptr && bytesToRead != 0)) {
        SetError(kErrorInvalidParameter);
        return FALSE;
    }
    const ssize_t got = read(descriptor, buffer, bytesToRead);
    if (got < 0) {
        *bytesRead = 0;
        SetError(kErrorAccessDenied);
        return FALSE;
    }
    *bytesRead = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    const int descriptor = DescriptorOf(object);
    if (descriptor < 0) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    close(descriptor);
    S().files.erase(reinterpret_cast<uintptr_t>(object));
    return TRUE;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    kelvo_page_debug_output(text == nullptr ? "" : text);
}
