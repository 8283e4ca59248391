#include "bench/bench_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/debug_output.h"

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

bool DrainMessages() {
    MSG message;
    std::memset(&message, 0, sizeof(message));
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (message.message == WM_QUIT) {
            return false;
        }
    }
    return true;
}

namespace {

// 100-nanosecond units between 1601-01-01 (where FILETIME counts from) and 1970-01-01.
constexpr long long kUnixEpochInFileTime = 116444736000000000LL;

long long UnixTime100ns(const FILETIME& time) {
    const long long ticks =
        static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime);
    return ticks - kUnixEpochInFileTime;
}

}  // namespace

void WriteFirstSwapLine() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    FILETIME creation;
    FILETIME exit;
    FILETIME kernel;
    FILETIME user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        WriteBenchLine("failed: the process's creation time could not be read");
        return;
    }
    const long long created = UnixTime100ns(creation);
    const long long swapped = UnixTime100ns(now);
    WriteBenchLine("start-up: first swap " + FormatFixed((swapped - created) / 1.0e4, 1) +
                   " ms after process creation (unix time in 100 ns: created " +
                   std::to_string(created) + ", first swap " + std::to_string(swapped) + ")");
}
