// Last error, system error texts and their buffers, the performance counter, libraries, files on
// the host's disk, and the debugger output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/system_rules.h"
#include "platform/system_texts.h"
#include "testdouble/internal.h"

using namespace fake;
using namespace fake::detail;

namespace {

const HMODULE kOpenGlLibrary = Handle<HMODULE>(0x70010);

std::string CanonicalPath(const char* path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) {
        return path;
    }
    return resolved;
}

// Reading and writing as sharing sees them: the generic rights and the file's own data rights
// (FILE_GENERIC_READ carries FILE_READ_DATA, not GENERIC_READ).
bool Reads(DWORD access) {
    return (access & (GENERIC_READ | 0x0001)) != 0;
}

bool Writes(DWORD access) {
    return (access & (GENERIC_WRITE | 0x0002)) != 0;
}

// Whether an open with this access and share mode can coexist with one already there.
bool SharesWith(const OpenFile& existing, DWORD access, DWORD shareMode) {
    const bool readAllowed = (existing.shareMode & FILE_SHARE_READ) != 0;
    const bool writeAllowed = (existing.shareMode & FILE_SHARE_WRITE) != 0;
    if ((Reads(access) && !readAllowed) || (Writes(access) && !writeAllowed)) {
        return false;
    }
    if ((Reads(existing.access) && (shareMode & FILE_SHARE_READ) == 0) ||
        (Writes(existing.access) && (shareMode & FILE_SHARE_WRITE) == 0)) {
        return false;
    }
    return true;
}

// A missing folder on the way is a different error from a missing file.
DWORD MissingFileError(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash != 0 && access(path.substr(0, slash).c_str(), F_OK) != 0) {
        return kErrorPathNotFound;
    }
    return kErrorFileNotFound;
}

OpenFile* FindFile(HANDLE file) {
    auto found = S().files.find(reinterpret_cast<uintptr_t>(file));
    if (found == S().files.end() || found->second.descriptor < 0) {
        return nullptr;
    }
    return &found->second;
}

}  // namespace

namespace fake {
namespace detail {
void CloseDescriptor(int descriptor) {
    close(descriptor);
}
}  // namespace detail
}  // namespace fake

DWORD WINAPI GetLastError() {
    auto outcome = Begin("GetLastError", {});
    return Run<DWORD>(outcome, []() { return S().lastError; });
}

void WINAPI SetLastError(DWORD errorCode) {
    auto outcome = Begin("SetLastError", Args(errorCode));
    Run<void>(outcome, [&]() { S().lastError = errorCode; });
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPSTR buffer, DWORD size, va_list* arguments) {
    auto outcome = Begin("FormatMessageA",
                         Args(flags, source, messageId, languageId, buffer, size, arguments));
    return Run<DWORD>(outcome, [&]() -> DWORD {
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
            const size_t capacity = std::max<size_t>(length + 1, size);
            char* allocation = static_cast<char*>(std::calloc(capacity, 1));
            std::memcpy(allocation, text, length);
            S().localAllocations.insert(allocation);
            *reinterpret_cast<char**>(buffer) = allocation;
        } else {
            if (size < length + 1) {
                SetError(122);  // the buffer is too small
                return 0;
            }
            std::memcpy(buffer, text, length + 1);
        }
        return static_cast<DWORD>(length);
    });
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    auto outcome = Begin("LocalFree", Args(memory));
    return Run<HLOCAL>(outcome, [&]() -> HLOCAL {
        if (memory == nullptr) {
            return nullptr;
        }
        if (S().localAllocations.erase(memory) == 0) {
            ++S().invalidLocalFrees;
            SetError(kErrorInvalidHandle);
            return memory;
        }
        std::free(memory);
        return nullptr;
    });
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    auto outcome = Begin("QueryPerformanceFrequency", Args(frequency));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        frequency->QuadPart = S().performanceFrequency;
        return TRUE;
    });
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    auto outcome = Begin("QueryPerformanceCounter", Args(count));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        State& s = S();
        const size_t read = s.counterReads++;
        if (s.counterValues.empty()) {
            count->QuadPart = static_cast<int64_t>(read) * 1000;
        } else {
            count->QuadPart = s.counterValues[std::min(read, s.counterValues.size() - 1)];
        }
        return TRUE;
    });
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    auto outcome = Begin("LoadLibraryA", Args(fileName));
    return Run<HMODULE>(outcome, [&]() -> HMODULE {
        if (!system_rules::IsOpenGlLibraryName(fileName)) {
            SetError(kErrorModNotFound);
            return nullptr;
        }
        ++S().libraryReferences;
        return kOpenGlLibrary;
    });
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    auto outcome = Begin("GetProcAddress", Args(module, procName));
    return Run<FARPROC>(outcome, [&]() -> FARPROC {
        if (module != kOpenGlLibrary || S().libraryReferences == 0) {
            SetError(kErrorInvalidHandle);
            return nullptr;
        }
        FARPROC address = procName == nullptr ? nullptr : system_rules::OpenGlLibraryExport(procName);
        if (address == nullptr) {
            SetError(kErrorProcNotFound);
        }
        return address;
    });
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    auto outcome = Begin("FreeLibrary", Args(module));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        if (module != kOpenGlLibrary || S().libraryReferences == 0) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        --S().libraryReferences;
        return TRUE;
    });
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
    auto outcome = Begin("CreateFileA", Args(fileName, desiredAccess, shareMode, securityAttributes,
                                             creationDisposition, flagsAndAttributes, templateFile));
    return Run<HANDLE>(outcome, [&]() -> HANDLE {
        // The game only ever opens existing files for reading.
        if (fileName == nullptr || creationDisposition != OPEN_EXISTING || Writes(desiredAccess)) {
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
        const std::string path = CanonicalPath(fileName);
        for (const auto& entry : S().files) {
            if (entry.second.path == path && !SharesWith(entry.second, desiredAccess, shareMode)) {
                SetError(kErrorSharingViolation);
                return INVALID_HANDLE_VALUE;
            }
        }
        // The file API has no text mode.
        const int descriptor = open(fileName, O_RDONLY | O_BINARY);
        if (descriptor < 0) {
            SetError(kErrorAccessDenied);
            return INVALID_HANDLE_VALUE;
        }
        const uintptr_t handle = S().nextFile++;
        S().files[handle] = OpenFile{path, desiredAccess, shareMode, descriptor};
        return Handle<HANDLE>(handle);
    });
}

BOOL WINAPI GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
    auto outcome = Begin("GetFileSizeEx", Args(file, fileSize));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        OpenFile* open = FindFile(file);
        struct stat info;
        if (open == nullptr || fstat(open->descriptor, &info) != 0) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        fileSize->QuadPart = static_cast<LONGLONG>(info.st_size);
        return TRUE;
    });
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
    auto outcome = Begin("ReadFile", Args(file, buffer, bytesToRead, bytesRead, overlapped));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        OpenFile* open = FindFile(file);
        if (open == nullptr) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        if (bytesRead == nullptr || (buffer == nullptr && bytesToRead != 0)) {
            SetError(kErrorInvalidParameter);
            return FALSE;
        }
        DWORD wanted = bytesToRead;
        if (S().readFileLimit != 0) {
            wanted = std::min(wanted, S().readFileLimit);
        }
        const ssize_t got = read(open->descriptor, buffer, wanted);
        if (got < 0) {
            *bytesRead = 0;
            SetError(kErrorAccessDenied);
            return FALSE;
        }
        *bytesRead = static_cast<DWORD>(got);
        return TRUE;
    });
}

BOOL WINAPI CloseHandle(HANDLE object) {
    auto outcome = Begin("CloseHandle", Args(object));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        OpenFile* open = FindFile(object);
        if (open == nullptr) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        close(open->descriptor);
        S().files.erase(reinterpret_cast<uintptr_t>(object));
        return TRUE;
    });
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    auto outcome = Begin("OutputDebugStringA", Args(text));
    Run<void>(outcome, [&]() { S().debugOutput.push_back(text == nullptr ? "" : text); });
}

// ---- Test-facing operations ----

namespace fake {

void SetPerformanceFrequency(int64_t ticksPerSecond) {
    S().performanceFrequency = ticksPerSecond;
}

void SetPerformanceCounterValues(std::vector<int64_t> values) {
    S().counterValues = std::move(values);
    S().counterReads = 0;
}

int OutstandingLocalAllocations() {
    return static_cast<int>(S().localAllocations.size());
}

int InvalidLocalFrees() {
    return S().invalidLocalFrees;
}

int LibraryReferences() {
    return S().libraryReferences;
}

void HoldFileOpen(const std::string& path, DWORD access, DWORD shareMode) {
    const uintptr_t handle = S().nextFile++;
    S().files[handle] = OpenFile{CanonicalPath(path.c_str()), access, shareMode, -1};
}

void SetReadFileLimit(DWORD maximumBytesPerCall) {
    S().readFileLimit = maximumBytesPerCall;
}

int OpenFileHandles() {
    int count = 0;
    for (const auto& entry : S().files) {
        count += entry.second.descriptor >= 0 ? 1 : 0;
    }
    return count;
}

}  // namespace fake
