// The player's time, written once for the sides whose display may run at another pace than the
// game's rules, which move things a fixed step a frame, made for 60 frames a second (the page's
// animation frames, the Linux desktop's swaps): which display frames are game frames, and the
// clock the game reads, which stands still while the game is not shown. The game's sources never
// include this; the host tests hold it once for every side.
#pragma once

#include <cstdint>

namespace player_rules {

constexpr double kFramePeriodMs = 1000.0 / 60.0;
// How early a display frame may come and still be a tick's (the jitter of a display's clock).
constexpr double kFrameToleranceMs = 2.0;

// How much shorter than a period a display's frame may be and still count as a 60 Hz display's:
// a display sold as 60 Hz may run a little faster.
constexpr double kDisplayDriftMs = 0.5;

// A steady schedule of 1/60 s ticks. A game frame is the first display frame at or after the
// next tick, within the tolerance; so on a display of 60 Hz or slower every display frame is
// one. After a stall of a period or more the schedule starts anew from that frame: missed ticks
// are not made up with a burst of frames. A display frame that comes a period after the one
// before (less the drift) is a game frame too, from which the ticks go on: a display a little
// faster than 60 Hz would otherwise creep ahead of the ticks until it missed one.
struct FrameSchedule {
    FrameSchedule();

    bool started;
    double nextTickMs;
    double lastFrameMs;  // the display frame before

    // Whether a display frame shown at `nowMs` starts a game frame; if so the schedule moves on.
    bool IsGameFrame(double nowMs);
    // When the next game frame is due: the next tick, or `nowMs` before the first frame.
    double NextTickMs(double nowMs) const;
};

// The clock the game reads, in the side's own ticks (microseconds unless the side says otherwise):
// the side's clock, less the time the game was not shown. Hidden or minimised, the game's time
// stands still; a gap between two readings over a quarter of a second (a stopped process, a
// suspend, a stall) is not game time either. The first reading after either gives an ordinary
// frame: one period more than the one before.
struct PausedClock {
    PausedClock();

    int64_t ticksPerSecond;
    bool started;
    bool shown;
    bool pausedSinceRead;  // hidden at some time since the last reading
    int64_t lastReading;   // the side's clock at the last reading
    int64_t gameTicks;

    // The game's time for `reading`, the side's clock now.
    int64_t Read(int64_t reading);
    // The game stops being shown (hidden, minimised), or is shown again.
    void SetShown(bool isShown);
};

}  // namespace player_rules
