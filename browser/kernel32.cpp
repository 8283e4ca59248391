// The page's own kernel calls: the performance counter on the page's clock, and the debugger
// output, which is the browser's console. The rest is the program side's
// (platform/program_kernel32.cpp); files come from the page's data package (files.cpp).
#include "browser/internal.h"

using namespace browser;

namespace {

constexpr int64_t kTicksPerSecond = 1000000;

}  // namespace

// Microseconds of the page's clock (performance.now()), through the paused clock: the time the
// page was hidden is not the game's (platform/frame_pace.h).
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = kTicksPerSecond;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    player_rules::PausedClock& clock = Side().clock;
    clock.ticksPerSecond = kTicksPerSecond;
    const int visibility = kelvo_page_visibility();
    if ((visibility & 2) != 0) {
        clock.SetShown(false);
    }
    clock.SetShown((visibility & 1) != 0);
    count->QuadPart = clock.Read(static_cast<int64_t>(kelvo_page_now_ms() * 1000.0));
    return TRUE;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    kelvo_page_debug_output(text == nullptr ? "" : text);
}
