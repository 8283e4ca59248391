/*
 * Keeps two tick counts measured from a common start, so a frame's length is their difference
 * times the seconds per tick.
 */
#include "app/frame_timer.h"

FrameTimer g_frameTimer = {};

void FrameTimer::Initialize() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) {
        return;
    }
    secondsPerTick = 1.0 / static_cast<double>(frequency.QuadPart);
    if (QueryPerformanceCounter(&startCount)) {
        isInitialized = true;
    }
}

void FrameTimer::Update() {
    if (!isInitialized) {
        Initialize();
    }
    // Still 0 on the first Update, so the first length is just the time since startCount was read.
    previousElapsedTicks = currentElapsedTicks;
    LARGE_INTEGER now;
    now.QuadPart = 0;
    QueryPerformanceCounter(&now);
    currentElapsedTicks = now.QuadPart - startCount.QuadPart;
}

double FrameTimer::GetLastFrameSeconds() {
    if (!isInitialized) {
        Initialize();
    }
    return static_cast<double>(currentElapsedTicks - previousElapsedTicks) * secondsPerTick;
}
