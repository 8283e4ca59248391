// Measures, with the performance counter, how long the previous frame took. One for the program.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct FrameTimer {
    bool isInitialized;
    double secondsPerTick;
    LARGE_INTEGER startCount;
    int64_t previousElapsedTicks;
    int64_t currentElapsedTicks;

    // A frame's first step.
    void Update();
    // Seconds between the two latest Update calls; 0 while the counter frequency is unreadable.
    double GetLastFrameSeconds();
    // Runs while isInitialized is false; a failure leaves it false, so the next call tries again.
    void Initialize();
};

extern FrameTimer g_frameTimer;
