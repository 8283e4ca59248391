// The page's own kernel calls: the performance counter on the page's clock, and the debugger
// output, which is the browser's console. The rest is the program side's
// (platform/program_kernel32.cpp); files come from the page's data package (files.cpp).
#include "browser/internal.h"

// Microseconds of the page's clock (performance.now(), less the time the page was hidden).
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1000000;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<LONGLONG>(kelvo_page_now_ms() * 1000.0);
    return TRUE;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    kelvo_page_debug_output(text == nullptr ? "" : text);
}
