/*
 * Formats benchmark figures, opens and closes the game's window for a benchmark, and measures
 * start-up. Marked steps gather in a fixed array with the time each ended. The first-swap report
 * then subtracts neighbouring times, beginning at the process's creation, so MarkStartUpStep calls
 * must come in order and before it. Windows and POSIX builds read their clocks differently, but
 * both give 100 ns units since 1970, which lets the two kinds of time be subtracted.
 */
#include "bench/bench_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

#include "app/debug_output.h"
#include "app/main_window.h"

void WriteBenchLine(const std::string& text) {
    WriteDebugMessage("bench " + text);
}

std::string FormatFixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

Spread GetSpread(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    const size_t count = figures.size();
    // With 10, 20, 30, 40 the middle pair is at indexes 1 and 2, giving 25; with three figures,
    // index 1 alone.
    const double median = count % 2 == 1
                              ? figures[count / 2]
                              : (figures[count / 2 - 1] + figures[count / 2]) / 2.0;
    return Spread{figures.front(), median, figures.back()};
}

std::string FormatSpread(const Spread& spread, int decimals) {
    return "min " + FormatFixed(spread.minimum, decimals) + ", median " +
           FormatFixed(spread.median, decimals) + ", max " +
           FormatFixed(spread.maximum, decimals);
}

bool OpenGameWindow(HINSTANCE instance, int initialShowState) {
    if (RegisterMainWindowClass(instance) == 0) {
        WriteBenchLine("failed: the window class could not be registered");
        return false;
    }
    g_mainWindow = CreateMainWindow(instance, initialShowState);
    if (g_mainWindow == nullptr) {
        UnregisterMainWindowClass(instance);
        WriteBenchLine("failed: the window could not be made");
        return false;
    }
    return true;
}

void CloseGameWindow(HINSTANCE instance) {
    // The window must go first: Windows refuses to unregister a class that still has a window.
    DestroyMainWindow();
    UnregisterMainWindowClass(instance);
}

bool DrainMessages() {
    MSG message;
    std::memset(&message, 0, sizeof(message));
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        // The quit message has now left the queue and a later call will not find it, so the caller
        // must act on this false.
        if (message.message == WM_QUIT) {
            return false;
        }
    }
    return true;
}

namespace {

struct StartUpStep {
    // Only the pointer is kept, so the text must live until WriteFirstSwapLine reads it, as a
    // string literal does.
    const char* name;
    long long time;
};

constexpr int kMostStartUpSteps = 8;
StartUpStep g_startUpSteps[kMostStartUpSteps];
int g_startUpStepCount = 0;

#if defined(_WIN32)

// 100-nanosecond units between 1601-01-01 (where FILETIME counts from) and 1970-01-01.
constexpr long long kUnixEpochInFileTime = 116444736000000000LL;

long long UnixTime100ns(const FILETIME& time) {
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
    const long long ticks =
        static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime);
    return ticks - kUnixEpochInFileTime;
}

long long UnixTimeNow100ns() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return UnixTime100ns(now);
}

bool ReadProcessCreation(long long& created) {
    FILETIME creation;
    FILETIME exit;
    FILETIME kernel;
    FILETIME user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return false;
    }
    created = UnixTime100ns(creation);
    return true;
}

#else

long long Clock100ns(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    // A second holds 10,000,000 units of 100 ns: 2 s and 500 ns give 20,000,005.
    return static_cast<long long>(now.tv_sec) * 10000000LL + now.tv_nsec / 100;
}

long long UnixTimeNow100ns() {
    return Clock100ns(CLOCK_REALTIME);
}

// The kernel keeps a process's start in clock ticks of the boot clock (field 22 of
// /proc/self/stat), so the figure is whole ticks: 10 ms at the usual 100 a second, cut short.
bool ReadProcessCreation(long long& created) {
    char text[1024];
    const int file = open("/proc/self/stat", O_RDONLY);
    if (file < 0) {
        return false;
    }
    const ssize_t length = read(file, text, sizeof(text) - 1);
    close(file);
    if (length <= 0) {
        return false;
    }
    text[length] = '\0';
    // The command's name, in parentheses, may hold spaces and parentheses of its own: the fields
    // are counted from the last ')'. Field 3 follows it; the start time is field 22.
    const char* field = std::strrchr(text, ')');
    // The first pass finds the space before field 3, the twentieth the one before field 22. Too
    // few fields leave field null, which is checked below.
    for (int number = 2; field != nullptr && number < 22; ++number) {
        field = std::strchr(field + 1, ' ');
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (field == nullptr || ticksPerSecond <= 0) {
        return false;
    }
    const long long ticks = std::strtoll(field + 1, nullptr, 10);
    // The difference between the two clocks now is the boot moment in Unix time. Multiplying
    // before dividing keeps fractions of a second: 12,345 ticks at 100 a second become
    // 1,234,500,000 units, or 123.45 s.
    const long long bootToUnix = Clock100ns(CLOCK_REALTIME) - Clock100ns(CLOCK_BOOTTIME);
    created = bootToUnix + ticks * 10000000LL / ticksPerSecond;
    return true;
}

#endif

}  // namespace

void MarkStartUpStep(const char* name) {
    // The time of a step that no longer fits is counted in the first frame's figure.
    if (g_startUpStepCount < kMostStartUpSteps) {
        g_startUpSteps[g_startUpStepCount++] = StartUpStep{name, UnixTimeNow100ns()};
    }
}

void WriteFirstSwapLine() {
    // Read before anything else, so that the work of reporting is not counted.
    const long long swapped = UnixTimeNow100ns();
    long long created = 0;
    if (!ReadProcessCreation(created)) {
        WriteBenchLine("failed: the process's creation time could not be read");
        return;
    }
    std::string steps;
    long long stepStart = created;
    for (int i = 0; i < g_startUpStepCount; ++i) {
        // 10,000 units make a millisecond. Steps ending 250,000 and 400,000 units after creation
        // read 25.0 and 15.0; a swap at 1,000,000 leaves 60.0 for the first frame.
        steps += std::string(i == 0 ? "" : ", ") + g_startUpSteps[i].name + " " +
                 FormatFixed((g_startUpSteps[i].time - stepStart) / 1.0e4, 1);
        stepStart = g_startUpSteps[i].time;
    }
    steps += std::string(g_startUpStepCount == 0 ? "" : ", ") + "first frame " +
             FormatFixed((swapped - stepStart) / 1.0e4, 1);
    WriteBenchLine("start-up steps in ms: " + steps);
    WriteBenchLine("start-up: first swap " + FormatFixed((swapped - created) / 1.0e4, 1) +
                   " ms after process creation (unix time in 100 ns: created " +
                   std::to_string(created) + ", first swap " + std::to_string(swapped) + ")");
}
