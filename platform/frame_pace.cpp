// The player's time (frame_pace.h).
#include "platform/frame_pace.h"

#include <algorithm>

namespace player_rules {

FrameSchedule::FrameSchedule() : started(false), nextTickMs(0.0), lastFrameMs(0.0) {}

bool FrameSchedule::IsGameFrame(double nowMs) {
    const bool slowDisplay = nowMs - lastFrameMs >= kFramePeriodMs - kDisplayDriftMs;
    // Moved on even for display frames that are turned down, so the gap measured is the display's
    // and not the game's.
    lastFrameMs = nowMs;
    if (started && nowMs < nextTickMs - kFrameToleranceMs) {
        if (!slowDisplay) {
            return false;
        }
        nextTickMs = nowMs + kFramePeriodMs;
        return true;
    }
    // Late by a whole period or more: a stall, after which the ticks start again from here.
    if (!started || nowMs - nextTickMs >= kFramePeriodMs) {
        nextTickMs = nowMs + kFramePeriodMs;
    } else {
        // Counting from the tick rather than from this frame keeps lateness from adding up: a tick
        // due at 100 and met at 103 puts the next at 116.7, not 119.7.
        nextTickMs += kFramePeriodMs;
    }
    started = true;
    return true;
}

double FrameSchedule::NextTickMs(double nowMs) const {
    return started ? nextTickMs : nowMs;
}

PausedClock::PausedClock()
    : ticksPerSecond(1000000),
      started(false),
      shown(true),
      pausedSinceRead(false),
      lastReading(0),
      gameTicks(0) {}

int64_t PausedClock::Read(int64_t reading) {
    if (!started) {
        started = true;
        lastReading = reading;
        gameTicks = reading;
        return gameTicks;
    }
    int64_t elapsed = reading - lastReading;
    // Kept current while hidden too, so the hidden time is dropped and not handed over at the next
    // shown reading.
    lastReading = reading;
    if (!shown) {
        return gameTicks;
    }
    // With a million ticks a second, a gap above 250000 counts as 16666.
    if (pausedSinceRead || elapsed > ticksPerSecond / 4) {
        elapsed = ticksPerSecond / 60;
    }
    pausedSinceRead = false;
    gameTicks += std::max<int64_t>(elapsed, 0);  // a clock that went back gives no time
    return gameTicks;
}

void PausedClock::SetShown(bool isShown) {
    shown = isShown;
    if (!isShown) {
        // Only a shown reading clears this, so a hide and show between two readings still counts
        // as a pause.
        pausedSinceRead = true;
    }
}

}  // namespace player_rules
