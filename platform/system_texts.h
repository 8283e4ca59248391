// The system's own words for what the platform layers report: the Windows error texts that
// FormatMessageA gives for the codes the game can meet, and the GLU library's error strings.
// Shared by the host's test double and the browser's layer, so both say what Windows says.
// The game's own sources never include this: they get the texts through the platform's calls.
#pragma once

#include <cstdint>

namespace system_texts {

// Like the real ones, each ends in CR LF. Null for a code with no text.
inline const char* WindowsErrorText(uint32_t code) {
    switch (code) {
        case 0: return "The operation completed successfully.\r\n";
        case 2: return "The system cannot find the file specified.\r\n";
        case 3: return "The system cannot find the path specified.\r\n";
        case 5: return "Access is denied.\r\n";
        case 6: return "The handle is invalid.\r\n";
        case 8: return "Not enough memory resources are available to process this command.\r\n";
        case 32:
            return "The process cannot access the file because it is being used by another "
                   "process.\r\n";
        case 50: return "The request is not supported.\r\n";
        case 87: return "The parameter is incorrect.\r\n";
        case 126: return "The specified module could not be found.\r\n";
        case 127: return "The specified procedure could not be found.\r\n";
        case 1400: return "Invalid window handle.\r\n";
        case 1407: return "Cannot find window class.\r\n";
        case 1410: return "Class already exists.\r\n";
        case 1411: return "Class does not exist.\r\n";
        case 1412: return "Class still has open windows.\r\n";
        case 1812: return "The specified image file did not contain a resource section.\r\n";
        case 1813: return "The specified resource type cannot be found in the image file.\r\n";
        case 1814: return "The specified resource name cannot be found in the image file.\r\n";
        case 2000: return "The pixel format is invalid.\r\n";
        default: return nullptr;
    }
}

// Windows' GLU knows the errors of OpenGL 1.1 only; a newer code has no text.
inline const char* GluErrorText(uint32_t error) {
    switch (error) {
        case 0x0000: return "no error";
        case 0x0500: return "invalid enumerant";
        case 0x0501: return "invalid value";
        case 0x0502: return "invalid operation";
        case 0x0503: return "stack overflow";
        case 0x0504: return "stack underflow";
        case 0x0505: return "out of memory";
        default: return nullptr;
    }
}

}  // namespace system_texts
