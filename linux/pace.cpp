// The pace of the game's frames on the desktop, and the clock the game reads: a present at most
// once a tick of the 60 Hz schedule, however fast the display (or, with no vertical blank, the
// driver) would take them; no frames at all while the window is minimised or hidden, and a clock
// that stands still then (platform/frame_pace.h). SwapBuffers and QueryPerformanceCounter call
// these; KELVO_UNPACED=1 turns the pace and the clock's stall rule off, for benchmarks.
#include <errno.h>
#include <sys/prctl.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "linux/internal.h"
#include "platform/frame_pace.h"

namespace native {

namespace {

// Whether KELVO_UNPACED asks for no pace, read once.
struct Pace {
    bool decided = false;
    bool unpaced = false;
};

Pace& ThePace() {
    static Pace pace;
    return pace;
}

int64_t NowNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Sleeps until the monotonic clock reads `deadline`: an absolute time, so that a sleep cut short
// by a signal, or started late, still ends on time. No spin for the last stretch: with no timer
// slack the kernel wakes the game some 50 microseconds late (measured under Xvfb), which no
// frame shows, and the schedule's ticks do not drift with it; a spin would cost processor time
// in every frame.
void SleepUntil(int64_t deadline) {
    const timespec until = {static_cast<time_t>(deadline / 1'000'000'000),
                            static_cast<long>(deadline % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

bool IsUnpaced() {
    Pace& pace = ThePace();
    if (!pace.decided) {
        pace.decided = true;
        const char* value = std::getenv("KELVO_UNPACED");
        pace.unpaced = value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
        if (!pace.unpaced) {
            // The kernel may otherwise end a sleep up to 50 microseconds late, to batch wake-ups.
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        }
    }
    return pace.unpaced;
}

void AwaitFrameTick() {
    if (IsUnpaced()) {
        return;
    }
    player_rules::FrameSchedule& schedule = Side().frames;
    const double nowMs = static_cast<double>(NowNanoseconds()) / 1e6;
    const double tickMs = schedule.NextTickMs(nowMs);
    if (tickMs > nowMs) {
        SleepUntil(static_cast<int64_t>(tickMs * 1e6));
    }
    schedule.IsGameFrame(static_cast<double>(NowNanoseconds()) / 1e6);
}

int64_t GameClock() {
    const int64_t reading = static_cast<int64_t>(SDL_GetPerformanceCounter());
    if (IsUnpaced()) {
        return reading;  // every gap counts: a benchmark's long blocks are timed as they ran
    }
    player_rules::PausedClock& clock = Side().clock;
    clock.ticksPerSecond = static_cast<int64_t>(SDL_GetPerformanceFrequency());
    return clock.Read(reading);
}

void SetGameShown(bool shown) {
    player_rules::PausedClock& clock = Side().clock;
    if (clock.shown != shown) {
        clock.SetShown(shown);
    }
}

void AwaitShown() {
    // The window's state as of the frame's last look at the desktop's events.
    const WindowSystem& windows = Side().windowSystem;
    if (IsDesktopWindowShown()) {
        return;
    }
    SetPadEventsAside(true);
    while (!IsDesktopWindowShown() && windows.queue.empty() && !windows.quitPosted) {
        // Sleeps until the desktop has news (the event stays queued for the next look).
        SDL_WaitEvent(nullptr);
        TakeDesktopEvents();
    }
    SetPadEventsAside(false);
}

}  // namespace native
