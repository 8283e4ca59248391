// The desktop's own kernel calls: the performance counter on SDL's clock (less the time the game
// was not shown: pace.cpp), and the debugger output on standard error, a line a call. The rest is
// the program side's (platform/program_kernel32.cpp), files through the C runtime.
#include <cstdio>
#include <string>

#include "linux/internal.h"

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = static_cast<LONGLONG>(SDL_GetPerformanceFrequency());
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<LONGLONG>(native::GameClock());
    return TRUE;
}

// "debug: " and the text with its line ends, tabs, backslashes and other control bytes escaped
// as in C, so that a text of several lines stays one line.
void WINAPI OutputDebugStringA(LPCSTR text) {
    std::string line = "debug: ";
    for (const char* c = text == nullptr ? "" : text; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '\n') {
            line += "\\n";
        } else if (byte == '\r') {
            line += "\\r";
        } else if (byte == '\t') {
            line += "\\t";
        } else if (byte == '\\') {
            line += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
            line += escaped;
        } else {
            line += *c;
        }
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
