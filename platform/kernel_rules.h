// The kernel's rules, written once for every side of the platform: FormatMessageA's flags and
// buffers and LocalFree of them, the system's OpenGL library (LoadLibraryA, GetProcAddress,
// FreeLibrary), and CreateFileA's checks with the size and reads of an open file. The file calls
// are the C runtime's (stat, fstat, read), which each side's link routes to its own files. A
// failure writes Windows' code to the side's last error. The game's sources never include this.
#pragma once

#include <vector>

#include "platform/system_rules.h"

namespace system_rules {

// The buffers FormatMessageA allocated for its callers, until LocalFree takes them back.
struct LocalMemory {
    std::vector<void*> blocks;
};

// FormatMessageA for the system's texts: the text's length without its terminator, or 0. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` receives a new block of at least `size` bytes;
// otherwise the text goes into `buffer`, which must hold it and its terminator.
DWORD FormatSystemMessage(LocalMemory& memory, DWORD flags, DWORD messageId, LPSTR buffer,
                          DWORD size, DWORD* lastError);
// LocalFree: null once freed (and for null); a block it never handed out comes back, refused.
HLOCAL FreeLocal(LocalMemory& memory, HLOCAL block, DWORD* lastError);
void FreeAllLocal(LocalMemory& memory);

// The system's OpenGL library, the one library the platform sides know.
struct OpenGlLibrary {
    int references = 0;  // LoadLibraryA minus FreeLibrary
};
HMODULE LoadOpenGlLibrary(OpenGlLibrary& library, LPCSTR fileName, DWORD* lastError);
FARPROC OpenGlLibraryProcAddress(const OpenGlLibrary& library, HMODULE module, LPCSTR name,
                                 DWORD* lastError);
BOOL FreeOpenGlLibrary(OpenGlLibrary& library, HMODULE module, DWORD* lastError);

// Reading and writing as file sharing sees them: the generic rights and the file's own data
// rights (FILE_GENERIC_READ carries FILE_READ_DATA, not GENERIC_READ).
bool AccessReads(DWORD access);
bool AccessWrites(DWORD access);
// CreateFileA's checks before a file is opened for reading: 0 when `fileName` is an existing
// file that may be, else the error Windows gives (a missing folder on the way is not a missing
// file, and a folder is no file). The platform sides open existing files for reading only.
DWORD OpenForReadingError(LPCSTR fileName, DWORD desiredAccess, DWORD creationDisposition);
// GetFileSizeEx and ReadFile on an open file's descriptor; -1 for a handle that is no open file.
BOOL FileSizeOf(int descriptor, LARGE_INTEGER* size, DWORD* lastError);
BOOL ReadFromFile(int descriptor, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                  DWORD* lastError);
// CloseHandle's close of that descriptor; the side then forgets the handle.
BOOL CloseFile(int descriptor, DWORD* lastError);

}  // namespace system_rules
