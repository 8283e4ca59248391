// The player's time (platform/frame_pace.h), as the page and the Linux desktop use it: which of
// a display's frames are game frames, at the rates displays have, after stalls, and the clock
// the game reads, which leaves out the time the game was not shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_pace.h"

namespace {

using player_rules::FrameSchedule;
using player_rules::kFramePeriodMs;
using player_rules::kFrameToleranceMs;
using player_rules::PausedClock;

// The display frames of a display of `hertz` over `seconds` from `startMs`, and which of them
// the schedule made game frames.
struct Shown {
    std::vector<double> frames;
    std::vector<bool> game;
};

Shown Show(double hertz, double seconds, double startMs = 1000.0) {
    Shown shown;
    FrameSchedule schedule;
    const int count = static_cast<int>(std::lround(hertz * seconds));
    for (int i = 0; i < count; ++i) {
        const double at = startMs + i * 1000.0 / hertz;
        shown.frames.push_back(at);
        shown.game.push_back(schedule.IsGameFrame(at));
    }
    return shown;
}

int GameFrames(const Shown& shown) {
    int count = 0;
    for (bool game : shown.game) {
        count += game ? 1 : 0;
    }
    return count;
}

// Each 1/60 s tick from the first frame on has its game frame: the first display frame at or
// after it (within the tolerance), and no other display frame is one.
TEST(FrameSchedule, FasterDisplaysShowEachTicksFirstFrameSixtyTimesASecond) {
    for (double hertz : {75.0, 90.0, 120.0, 144.0, 165.0, 240.0}) {
        SCOPED_TRACE(std::to_string(hertz) + " Hz");
        const Shown shown = Show(hertz, 10.0);
        EXPECT_EQ(GameFrames(shown), 600);
        std::vector<bool> wanted(shown.frames.size(), false);
        wanted[0] = true;
        size_t next = 1;
        for (int tick = 1; tick < 600; ++tick) {
            const double due = shown.frames[0] + tick * kFramePeriodMs - kFrameToleranceMs;
            while (next < shown.frames.size() && shown.frames[next] < due) {
                ++next;
            }
            if (next < shown.frames.size()) {
                wanted[next++] = true;
            }
        }
        EXPECT_EQ(shown.game, wanted);
    }
}

// At 60 Hz and slower every display frame is a game frame, a display sold as 60 Hz that runs a
// little faster included: its frames creep ahead of the ticks, and none may be let pass for it.
TEST(FrameSchedule, SixtyHertzAndSlowerDisplaysShowEveryFrame) {
    for (double hertz : {24.0, 30.0, 50.0, 59.94, 60.0, 60.05, 61.5}) {
        SCOPED_TRACE(std::to_string(hertz) + " Hz");
        const Shown shown = Show(hertz, 20.0);
        EXPECT_EQ(GameFrames(shown), static_cast<int>(shown.frames.size()));
    }
}

// A stall of half a second on a 240 Hz display: the first frame after it is a game frame, and
// the ticks start again from it, with no burst to make up the ones missed.
TEST(FrameSchedule, AfterAStallTheTicksStartAgainWithNoBurst) {
    FrameSchedule schedule;
    const double period240 = 1000.0 / 240.0;
    double at = 0.0;
    for (int i = 0; i < 240; ++i, at += period240) {
        schedule.IsGameFrame(at);
    }
    at += 500.0;
    std::vector<int> game;
    for (int i = 0; i < 60; ++i, at += period240) {
        if (schedule.IsGameFrame(at)) {
            game.push_back(i);
        }
    }
    EXPECT_EQ(game, (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56}));
}

// The edges of the rules, on the schedule's own numbers: a frame exactly the tolerance early is
// the tick's, a hair earlier is not; late by exactly a period starts the ticks again from it,
// a hair less keeps them; the next tick before the first frame is now.
TEST(FrameSchedule, TheToleranceAndTheStallEndWhereTheySay) {
    FrameSchedule schedule;
    EXPECT_EQ(schedule.NextTickMs(5.0), 5.0);
    ASSERT_TRUE(schedule.IsGameFrame(0.0));
    EXPECT_EQ(schedule.NextTickMs(5.0), kFramePeriodMs);

    // (A tick at 4 ms, where a double tells the tolerance to its last bit.)
    FrameSchedule early;
    early.started = true;
    early.nextTickMs = 4.0;
    early.lastFrameMs = 3.0;
    FrameSchedule tooEarly = early;
    EXPECT_FALSE(tooEarly.IsGameFrame(std::nextafter(4.0 - kFrameToleranceMs, 0.0)));
    EXPECT_TRUE(early.IsGameFrame(4.0 - kFrameToleranceMs));
    EXPECT_EQ(early.NextTickMs(0.0), 4.0 + kFramePeriodMs);

    // Late by a period: the next tick is a period after this frame.
    FrameSchedule stalled = schedule;
    ASSERT_TRUE(stalled.IsGameFrame(2 * kFramePeriodMs));
    EXPECT_EQ(stalled.NextTickMs(0.0), 3 * kFramePeriodMs);
    FrameSchedule late = schedule;
    const double lateAt = std::nextafter(2 * kFramePeriodMs, 0.0);
    ASSERT_TRUE(late.IsGameFrame(lateAt));
    EXPECT_EQ(late.NextTickMs(0.0), 2 * kFramePeriodMs);

    // A display frame early by more than the tolerance but a period after the display's last:
    // a game frame, and the ticks go on from it.
    FrameSchedule crept;
    crept.started = true;
    crept.nextTickMs = 100.0;
    crept.lastFrameMs = 60.0;
    ASSERT_TRUE(crept.IsGameFrame(80.0));
    EXPECT_EQ(crept.NextTickMs(0.0), 80.0 + kFramePeriodMs);
    EXPECT_FALSE(crept.IsGameFrame(90.0));
    EXPECT_TRUE(crept.IsGameFrame(95.0));
    // Where a display's frame stops counting as a 60 Hz display's.
    const double slowest = kFramePeriodMs - player_rules::kDisplayDriftMs;
    FrameSchedule edge;
    edge.started = true;
    edge.nextTickMs = 100.0;
    FrameSchedule under = edge;
    EXPECT_TRUE(edge.IsGameFrame(slowest));
    EXPECT_FALSE(under.IsGameFrame(std::nextafter(slowest, 0.0)));
}

// ---- The clock the game reads ----

// A clock counts microseconds unless the side says otherwise.
constexpr int64_t kTicksPerSecond = 1000000;
constexpr int64_t kPeriodTicks = kTicksPerSecond / 60;

// Shown all the time, the game's clock goes as the side's, from the side's first reading; a
// clock that goes back gives no time.
TEST(PausedClock, GoesAsTheSidesClockWhileShown) {
    PausedClock clock;
    EXPECT_EQ(clock.Read(5000000), 5000000);
    EXPECT_EQ(clock.Read(5016000), 5016000);
    EXPECT_EQ(clock.Read(5016000), 5016000);
    EXPECT_EQ(clock.Read(5015999), 5016000);
    EXPECT_EQ(clock.Read(5010000), 5016000);
    EXPECT_EQ(clock.Read(5020000), 5026000);  // (10 ms after the last reading)
    clock.SetShown(true);  // shown again without having been hidden: nothing to leave out
    EXPECT_EQ(clock.Read(5030000), 5036000);
}

// Hidden, the clock stands still however often it is read; the reading after the game is shown
// again gives an ordinary frame, exactly one period, and the next ones go as the side's again.
TEST(PausedClock, HiddenTimeIsNotGameTime) {
    PausedClock clock;
    clock.Read(1000000);
    clock.Read(1016000);
    clock.SetShown(false);
    EXPECT_EQ(clock.Read(1030000), 1016000);
    EXPECT_EQ(clock.Read(4000000), 1016000);
    clock.SetShown(true);
    EXPECT_EQ(clock.Read(4020000), 1016000 + kPeriodTicks);
    EXPECT_EQ(clock.Read(4036000), 1016000 + kPeriodTicks + 16000);

    // Hidden and shown again between two readings, however briefly.
    clock.SetShown(false);
    clock.SetShown(true);
    EXPECT_EQ(clock.Read(4040000), 1016000 + 2 * kPeriodTicks + 16000);
}

// A gap between two readings over a quarter of a second (a stopped process, a suspend, a stall)
// is not game time either: one period instead. A quarter of a second and less is. So in
// microseconds, and in the nanoseconds of another side's clock.
TEST(PausedClock, AGapOverAQuarterOfASecondIsOneFrame) {
    for (int64_t rate : {kTicksPerSecond, int64_t{1000000000}}) {
        const struct {
            int64_t gap;
            int64_t counted;
        } rows[] = {
            {rate / 4 + 1, rate / 60},
            {3 * rate, rate / 60},
            {rate / 4, rate / 4},
            {rate / 4 - 1, rate / 4 - 1},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::to_string(row.gap) + " of " + std::to_string(rate));
            PausedClock clock;
            if (rate != kTicksPerSecond) {
                clock.ticksPerSecond = rate;
            }
            clock.Read(7000000);
            EXPECT_EQ(clock.Read(7000000 + row.gap), 7000000 + row.counted);
            EXPECT_EQ(clock.Read(7000000 + row.gap + 1000), 7000000 + row.counted + 1000);
        }
    }
}

}  // namespace
