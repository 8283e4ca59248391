// The kernel's calls that are the rules alone, for the sides that run the game as a program: the
// last error, the system's texts, the OpenGL library, and files opened for reading (through the
// C runtime's calls, which a side's link may route to its own files).
#include <fcntl.h>

#include "platform/program_side.h"

using namespace system_rules;

namespace {

int DescriptorOf(HANDLE file) {
    auto found = Side().files.find(reinterpret_cast<uintptr_t>(file));
    return found == Side().files.end() ? -1 : found->second;
}

}  // namespace

DWORD WINAPI GetLastError() {
    return Side().lastError;
}

void WINAPI SetLastError(DWORD errorCode) {
    Side().lastError = errorCode;
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                            va_list*) {
    return FormatSystemMessage(Side().localMemory, flags, messageId, buffer, size,
                               &Side().lastError);
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
    return FreeLocal(Side().localMemory, memory, &Side().lastError);
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    return LoadOpenGlLibrary(Side().openGlLibrary, fileName, &Side().lastError);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    return OpenGlLibraryProcAddress(Side().openGlLibrary, module, procName, &Side().lastError);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    return FreeOpenGlLibrary(Side().openGlLibrary, module, &Side().lastError);
}

// The game's files do not change under it while it runs, so sharing never refuses an open.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD, HANDLE) {
    const DWORD refused = OpenForReadingError(fileName, desiredAccess, creationDisposition);
    if (refused != kErrorSuccess) {
        SetSideError(refused);
        return INVALID_HANDLE_VALUE;
    }
    const int descriptor = open(fileName, O_RDONLY);
    if (descriptor < 0) {
        SetSideError(kErrorAccessDenied);
        return INVALID_HANDLE_VALUE;
    }
    const uintptr_t handle = Side().nextFile++;
    Side().files[handle] = descriptor;
    return SideHandle<HANDLE>(handle);
}

BOOL WINAPI GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
    return FileSizeOf(DescriptorOf(file), fileSize, &Side().lastError);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                     LPOVERLAPPED) {
    return ReadFromFile(DescriptorOf(file), buffer, bytesToRead, bytesRead, &Side().lastError);
}

BOOL WINAPI CloseHandle(HANDLE object) {
    if (!CloseFile(DescriptorOf(object), &Side().lastError)) {
        return FALSE;
    }
    Side().files.erase(reinterpret_cast<uintptr_t>(object));
    return TRUE;
}
