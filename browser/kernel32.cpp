// The last error and the system's texts for it, the performance counter on the page's clock,
// the OpenGL library's exports, files in the page's packed data folder, and the debugger
// output, which is the browser's console.
#include <fcntl.h>
#include <unistd.h>

#include "browser/internal.h"

using namespace browser;

namespace {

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

}  // namespace browser

DWORD WINAPI GetLastError() {
    return S().lastError;
}

void WINAPI SetLastError(DWORD errorCode) {
    S().lastError = errorCode;
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                            va_list*) {
    return system_rules::FormatSystemMessage(S().localMemory, flags, messageId, buffer, size,
                                             &S().lastError);
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    return system_rules::FreeLocal(S().localMemory, memory, &S().lastError);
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
    return system_rules::LoadOpenGlLibrary(S().openGlLibrary, fileName, &S().lastError);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    return system_rules::OpenGlLibraryProcAddress(S().openGlLibrary, module, procName,
                                                  &S().lastError);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    return system_rules::FreeOpenGlLibrary(S().openGlLibrary, module, &S().lastError);
}

// The page's files cannot change under the game, so sharing never refuses an open.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD, HANDLE) {
    const DWORD refused =
        system_rules::OpenForReadingError(fileName, desiredAccess, creationDisposition);
    if (refused != kErrorSuccess) {
        SetError(refused);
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
    return system_rules::FileSizeOf(DescriptorOf(file), fileSize, &S().lastError);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED) {
    return system_rules::ReadFromFile(DescriptorOf(file), buffer, bytesToRead, bytesRead,
                                      &S().lastError);
}

BOOL WINAPI CloseHandle(HANDLE object) {
    if (!system_rules::CloseFile(DescriptorOf(object), &S().lastError)) {
        return FALSE;
    }
    S().files.erase(reinterpret_cast<uintptr_t>(object));
    return TRUE;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    kelvo_page_debug_output(text == nullptr ? "" : text);
}
