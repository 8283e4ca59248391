/*
 * Has the system allocate the text for an error code, copies it into a string and frees the
 * system's buffer.
 */
#include "app/windows_error.h"

std::string GetLastWindowsErrorMessage() {
    return FormatWindowsErrorMessage(GetLastError());
}

std::string FormatWindowsErrorMessage(DWORD errorCode) {
    char* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the system's allocation.
    const DWORD length = FormatMessageA(flags, nullptr, errorCode, 0, reinterpret_cast<LPSTR>(&buffer),
                                        1, nullptr);
    std::string text = (length != 0 && buffer != nullptr) ? std::string(buffer)
                                                          : std::string("Unknown Windows Error");
    // The text is already copied; LocalFree ignores null, so a call that allocated nothing needs
    // no branch of its own.
    LocalFree(buffer);
    return text;
}
