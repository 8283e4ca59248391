// Last error, system error texts and their buffers, the performance counter, libraries, files on
// the host's disk, and the debugger output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "testdouble/internal.h"

using namespace fake;
using namespace fake::detail;
using system_rules::AccessReads;
using system_rules::AccessWrites;

namespace {

// Resolves links and relative parts so that two spellings of one file compare equal in the sharing
// check. When realpath fails, as for a file that does not exist, the path is kept as given.
std::string CanonicalPath(const char* path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) {
        return path;
    }
    return resolved;
}

// Whether an open with this access and share mode can coexist with one already there.
bool SharesWith(const OpenFile& existing, DWORD access, DWORD shareMode) {
    // Sharing is checked both ways: the existing share mode must allow the new access, and the new
    // share mode must allow the existing access. If a file is open for reading with
    // FILE_SHARE_READ, a second read with share mode 0 passes the first test but fails the second,
    // because it would shut out the reader already there.
    const bool readAllowed = (existing.shareMode & FILE_SHARE_READ) != 0;
    const bool writeAllowed = (existing.shareMode & FILE_SHARE_WRITE) != 0;
    if ((AccessReads(access) && !readAllowed) || (AccessWrites(access) && !writeAllowed)) {
        return false;
    }
    if ((AccessReads(existing.access) && (shareMode & FILE_SHARE_READ) == 0) ||
        (AccessWrites(existing.access) && (shareMode & FILE_SHARE_WRITE) == 0)) {
        return false;
    }
    return true;
}

// -1 for a handle of no file of ours, or one "another process" holds.
int DescriptorOf(HANDLE file) {
    auto found = S().files.find(reinterpret_cast<uintptr_t>(file));
    return found == S().files.end() ? -1 : found->second.descriptor;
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
    // Run reads this value before it applies a scripted error, so an error scripted on
    // GetLastError itself shows only from the next read on.
    return Run<DWORD>(outcome, []() { return S().lastError; });
}

void WINAPI SetLastError(DWORD errorCode) {
    auto outcome = Begin("SetLastError", Args(errorCode));
    // A script that sets a result for this call keeps errorCode from being stored.
    Run<void>(outcome, [&]() { S().lastError = errorCode; });
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPSTR buffer, DWORD size, va_list* arguments) {
    auto outcome = Begin("FormatMessageA",
                         Args(flags, source, messageId, languageId, buffer, size, arguments));
    return Run<DWORD>(outcome, [&]() {
        // Source, language and arguments are only recorded. The rule gets the localMemory record
        // that LocalFree also works on, so a buffer allocated here can be released there.
        return system_rules::FormatSystemMessage(S().localMemory, flags, messageId, buffer, size,
                                                 &S().lastError);
    });
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    auto outcome = Begin("LocalFree", Args(memory));
    return Run<HLOCAL>(outcome, [&]() {
        const HLOCAL refused = system_rules::FreeLocal(S().localMemory, memory, &S().lastError);
        // LocalFree returns null on success and the handle itself on failure, so a non-null result
        // marks an invalid free.
        S().invalidLocalFrees += refused != nullptr ? 1 : 0;
        return refused;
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
        // Each read that runs this body takes the next index, starting at 0. A call whose result
        // is scripted uses up no value.
        const size_t read = s.counterReads++;
        if (s.counterValues.empty()) {
            // With no values set the counter goes 0, 1000, 2000 and so on, which at the default
            // frequency of 10000000 is 100 microseconds per read.
            count->QuadPart = static_cast<int64_t>(read) * 1000;
        } else {
            // The last value repeats once the list runs out: {5, 9} reads as 5, 9, 9. The
            // subtraction relies on the list not being empty, which the branch above ensures.
            count->QuadPart = s.counterValues[std::min(read, s.counterValues.size() - 1)];
        }
        return TRUE;
    });
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    auto outcome = Begin("LoadLibraryA", Args(fileName));
    return Run<HMODULE>(outcome, [&]() {
        // Loading, address lookup and freeing share the one openGlLibrary record, whose reference
        // count LibraryReferences reports.
        return system_rules::LoadOpenGlLibrary(S().openGlLibrary, fileName, &S().lastError);
    });
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    auto outcome = Begin("GetProcAddress", Args(module, procName));
    return Run<FARPROC>(outcome, [&]() {
        return system_rules::OpenGlLibraryProcAddress(S().openGlLibrary, module, procName,
                                                      &S().lastError);
    });
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    auto outcome = Begin("FreeLibrary", Args(module));
    return Run<BOOL>(outcome, [&]() {
        return system_rules::FreeOpenGlLibrary(S().openGlLibrary, module, &S().lastError);
    });
}

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
    auto outcome = Begin("CreateFileA", Args(fileName, desiredAccess, shareMode, securityAttributes,
                                             creationDisposition, flagsAndAttributes, templateFile));
    return Run<HANDLE>(outcome, [&]() -> HANDLE {
        // Refusals come in a fixed order: the rule's own error first, then a sharing violation,
        // then access denied. Nothing is opened or stored until all three are past.
        const DWORD refused =
            system_rules::OpenForReadingError(fileName, desiredAccess, creationDisposition);
        if (refused != kErrorSuccess) {
            SetError(refused);
            return INVALID_HANDLE_VALUE;
        }
        const std::string path = CanonicalPath(fileName);
        for (const auto& entry : S().files) {
            // Every entry for the path is tested, including those HoldFileOpen added, and one
            // conflict is enough to refuse the open.
            if (entry.second.path == path && !SharesWith(entry.second, desiredAccess, shareMode)) {
                SetError(kErrorSharingViolation);
                return INVALID_HANDLE_VALUE;
            }
        }
        // The file API has no text mode.
        const int descriptor = open(fileName, O_RDONLY | O_BINARY);
        if (descriptor < 0) {
            // Whatever the reason the host's open failed, the caller sees access denied.
            SetError(kErrorAccessDenied);
            return INVALID_HANDLE_VALUE;
        }
        // HoldFileOpen draws from the same counter, so its entries and real handles cannot
        // overwrite each other in the map.
        const uintptr_t handle = S().nextFile++;
        S().files[handle] = OpenFile{path, desiredAccess, shareMode, descriptor};
        return Handle<HANDLE>(handle);
    });
}

BOOL WINAPI GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
    auto outcome = Begin("GetFileSizeEx", Args(file, fileSize));
    return Run<BOOL>(outcome, [&]() {
        // An unknown handle and a held file both arrive at the rule as descriptor -1.
        return system_rules::FileSizeOf(DescriptorOf(file), fileSize, &S().lastError);
    });
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
    auto outcome = Begin("ReadFile", Args(file, buffer, bytesToRead, bytesRead, overlapped));
    return Run<BOOL>(outcome, [&]() {
        // A limit forces short reads: with a limit of 4, a request for 10 bytes asks the rule for
        // 4. Zero means no limit.
        const DWORD limit = S().readFileLimit;
        return system_rules::ReadFromFile(DescriptorOf(file), buffer,
                                          limit == 0 ? bytesToRead : std::min(bytesToRead, limit),
                                          bytesRead, &S().lastError);
    });
}

BOOL WINAPI CloseHandle(HANDLE object) {
    auto outcome = Begin("CloseHandle", Args(object));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        // The entry goes only after the close succeeds; the descriptor is looked up through it, so
        // erasing first would lose it.
        if (!system_rules::CloseFile(DescriptorOf(object), &S().lastError)) {
            return FALSE;
        }
        S().files.erase(reinterpret_cast<uintptr_t>(object));
        return TRUE;
    });
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    auto outcome = Begin("OutputDebugStringA", Args(text));
    // Null is stored as an empty string, since a std::string cannot be built from a null pointer.
    Run<void>(outcome, [&]() { S().debugOutput.push_back(text == nullptr ? "" : text); });
}

// ---- Test-facing operations ----

namespace fake {

void SetPerformanceFrequency(int64_t ticksPerSecond) {
    S().performanceFrequency = ticksPerSecond;
}

void SetPerformanceCounterValues(std::vector<int64_t> values) {
    S().counterValues = std::move(values);
    // Rewinding makes the next read return the first new value. An empty list brings back the
    // steps of 1000, again from 0.
    S().counterReads = 0;
}

int OutstandingLocalAllocations() {
    return static_cast<int>(S().localMemory.blocks.size());
}

int InvalidLocalFrees() {
    return S().invalidLocalFrees;
}

int LibraryReferences() {
    return S().openGlLibrary.references;
}

void HoldFileOpen(const std::string& path, DWORD access, DWORD shareMode) {
    // Adds the entry directly, with no call recorded and no sharing check. Descriptor -1 keeps it
    // out of OpenFileHandles. With shareMode 0, a later CreateFileA that reads this path fails
    // with a sharing violation. The file should exist by now, or its path stays unresolved and may
    // not match the one CreateFileA computes.
    const uintptr_t handle = S().nextFile++;
    S().files[handle] = OpenFile{CanonicalPath(path.c_str()), access, shareMode, -1};
}

void SetReadFileLimit(DWORD maximumBytesPerCall) {
    S().readFileLimit = maximumBytesPerCall;
}

int OpenFileHandles() {
    int count = 0;
    for (const auto& entry : S().files) {
        // Only handles with a real descriptor count, so files held by "another process" do not
        // look like leaks.
        count += entry.second.descriptor >= 0 ? 1 : 0;
    }
    return count;
}

}  // namespace fake
