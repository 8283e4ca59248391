// The ball game, frame by frame: input with the down rule, the three jump states, the camera
// keys, the mixed-precision motion, the restart, the boxes' bounds and push-back, the fade and
// where its value goes.
#include "game/game.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>
#include <string>

#include "app/frame_loop.h"
#include "app/win_main.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "tests/host/fixture.h"
#include "tests/host/scene_data.h"

namespace {

using kelvo_test::KelvoTest;

constexpr SHORT kDown = static_cast<SHORT>(0x8000);
constexpr SHORT kPressedSinceLastQuery = 1;  // bit 0 alone: not down

// The reference moves, evaluated as the rules word them: a single-precision addition, then a
// double constant, rounded back to single.
float Moved(float position, float delta, double perFrame) {
    return static_cast<float>(static_cast<double>(position + delta) + perFrame);
}

class GameTest : public KelvoTest {
protected:
    // One frame with the given keys down (the rest up) and the given frame time.
    Vector3 Frame(std::initializer_list<int> keys = {}) {
        for (int key : {VK_LEFT, VK_RIGHT, VK_LBUTTON, VK_SPACE, VK_DOWN, int{'W'}, int{'S'},
                        int{'A'}, int{'D'}}) {
            bool down = false;
            for (int pressed : keys) {
                down = down || pressed == key;
            }
            fake::ScriptKeyState(key, {down ? kDown : static_cast<SHORT>(0)});
        }
        g_frameTimer.Update();
        return UpdateGame();
    }

    // Frames of a fixed time: counter ticks of 1/1000 s, `ticks` per frame.
    void UseFrameTime(int64_t ticks) {
        fake::SetPerformanceFrequency(1000);
        std::vector<int64_t> counter = {0};
        for (int i = 0; i < 2000; ++i) {
            counter.push_back(static_cast<int64_t>(i) * ticks);
        }
        fake::SetPerformanceCounterValues(counter);
    }
};

// The state the program starts with, as a fresh process has it (every reset goes back to it).
TEST_F(GameTest, AFreshProcessStartsACleanRunAtTheCourseStart) {
    const GameState& start = kelvo_test::GameStartState();
    EXPECT_EQ(start.ballX, 0.0f);
    EXPECT_EQ(start.ballY, 0.0f);
    EXPECT_EQ(start.jumpFrameCount, 0);
    EXPECT_FALSE(start.isJumping);
    EXPECT_FALSE(start.wasHit);
    EXPECT_FALSE(start.jumpLatched);
    EXPECT_EQ(start.fade, 1.0f);
}

TEST_F(GameTest, WithoutInputTheBallDriftsRightAndSinksInMixedPrecision) {
    // High enough to pass over every box on the way to x = 6.
    g_gameState.ballY = 50.0f;
    float x = 0.0f;
    float y = 50.0f;
    for (int frame = 0; frame < 100; ++frame) {
        const Vector3 drawn = Frame();
        x = Moved(x, 0.0f, 0.06);
        y = Moved(y, 0.0f, -0.1);
        ASSERT_EQ(g_gameState.ballX, x) << frame;  // bit for bit
        ASSERT_EQ(g_gameState.ballY, y) << frame;
        ASSERT_EQ(drawn.x, x - 7.0f);
        ASSERT_EQ(drawn.y, y);
        ASSERT_EQ(drawn.z, 0.0f);
    }
}

// Which keys a frame asks for, in order: the jump buttons depend on the jump state, and Space is
// asked only while the button is up.
TEST_F(GameTest, EachJumpStatePollsTheButtonsInTheRulesOrder) {
    const GameState idle = {0.0f, 50.0f, 0, false, false, false, 1.0f};
    const GameState jumping = {0.0f, 50.0f, 3, true, false, true, 1.0f};
    const GameState latched = {0.0f, 50.0f, 0, false, false, true, 1.0f};
    struct Row {
        const char* what;
        GameState state;
        std::initializer_list<int> keys;
        std::vector<int> buttons;  // polled between the arrows and Down
    };
    const Row rows[] = {
        {"idle, nothing down", idle, {}, {VK_LBUTTON, VK_SPACE}},
        {"idle, Space down", idle, {VK_SPACE}, {VK_LBUTTON, VK_SPACE}},
        {"idle, button and Space down", idle, {VK_LBUTTON, VK_SPACE}, {VK_LBUTTON}},
        {"jumping, both down", jumping, {VK_LBUTTON, VK_SPACE}, {}},
        {"latched, nothing down", latched, {}, {VK_LBUTTON, VK_SPACE}},
        {"latched, Space down", latched, {VK_SPACE}, {VK_LBUTTON, VK_SPACE}},
        {"latched, button and Space down", latched, {VK_LBUTTON, VK_SPACE}, {VK_LBUTTON}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kelvo_test::ResetProcess();
        g_gameState = row.state;

        Frame(row.keys);

        std::vector<int> keys = {VK_LEFT, VK_RIGHT};
        keys.insert(keys.end(), row.buttons.begin(), row.buttons.end());
        keys.insert(keys.end(), {VK_DOWN, 'W', 'S', 'A', 'D'});
        std::vector<std::string> polls;
        for (int key : keys) {
            polls.push_back("GetAsyncKeyState(" + std::to_string(key) + ")");
        }
        EXPECT_EQ(fake::CallTextsOf({"GetAsyncKeyState"}), polls);
    }
}

// Down is any bit but bit 0, whatever else the answer holds.
TEST_F(GameTest, AKeyIsDownWhenAnyBitButBitZeroIsSet) {
    struct Row {
        uint16_t answer;
        bool down;
    };
    const Row rows[] = {{0x0000, false}, {0x0001, false}, {0x8000, true}, {0x8001, true},
                        {0x0002, true},  {0x4000, true},  {0x7FFE, true}, {0xFFFF, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.answer);
        kelvo_test::ResetProcess();
        fake::ScriptKeyState('D', {static_cast<SHORT>(row.answer)});

        UpdateGame();

        EXPECT_EQ(Camera::Get().position.x, row.down ? 0.2f : 0.0f);
    }
}

TEST_F(GameTest, AJumpGivesTwentyFourInTheTenFramesAfterThePressAndDownOverridesIt) {
    UseFrameTime(10);  // 0.01 s per frame
    Frame();           // the first frame takes no time
    // The second jump starts from what the first left behind: each one runs its ten frames.
    for (bool holdDown : {false, true}) {
        SCOPED_TRACE(holdDown);
        Frame({VK_SPACE});  // frame N: latches, no rise yet
        EXPECT_TRUE(g_gameState.isJumping);
        for (int frame = 1; frame <= 11; ++frame) {
            const float y = g_gameState.ballY;
            if (holdDown) {
                Frame({VK_DOWN});
            } else {
                Frame();
            }
            const float dt = 0.01f;
            const float v = frame <= 10 ? (holdDown ? -1.0f : 24.0f) : (holdDown ? -1.0f : 0.0f);
            EXPECT_EQ(g_gameState.ballY, Moved(y, dt * v, -0.1)) << frame;
            EXPECT_EQ(g_gameState.isJumping, frame < 10) << frame;
        }
        EXPECT_FALSE(g_gameState.jumpLatched);  // both released since: idle again
    }
}

TEST_F(GameTest, AHeldButtonJumpsOnceAndReleaseThenPressJumpsAgain) {
    for (int frame = 0; frame < 30; ++frame) {
        Frame({VK_SPACE});
        if (frame == 0) {
            EXPECT_TRUE(g_gameState.isJumping);
        }
    }
    EXPECT_FALSE(g_gameState.isJumping);
    EXPECT_TRUE(g_gameState.jumpLatched);  // held: no second jump

    Frame();  // both up: idle
    EXPECT_FALSE(g_gameState.jumpLatched);
    Frame({VK_LBUTTON});
    EXPECT_TRUE(g_gameState.isJumping);

    // Button and Space together start one jump, and Space is not even asked.
    g_gameState = GameState{0.0f, 0.0f, 0, false, false, false, 1.0f};
    fake::ClearCalls();
    Frame({VK_LBUTTON, VK_SPACE});
    EXPECT_TRUE(g_gameState.isJumping);
    EXPECT_EQ(fake::CountCalls("GetAsyncKeyState"), 8);

    // Bit 0 alone (pressed since the last query) is not down.
    g_gameState = GameState{0.0f, 0.0f, 0, false, false, false, 1.0f};
    fake::ScriptKeyState(VK_LBUTTON, {0});
    fake::ScriptKeyState(VK_SPACE, {kPressedSinceLastQuery});
    UpdateGame();
    EXPECT_FALSE(g_gameState.isJumping);
}

TEST_F(GameTest, ArrowsScaleByTheFrameTimeAndLeftWithRightCancel) {
    UseFrameTime(250);  // 0.25 s per frame
    Frame();
    struct Row {
        std::initializer_list<int> keys;
        float h;
        float v;
    };
    for (const Row& row : {Row{{VK_LEFT}, -1.0f, 0.0f}, Row{{VK_RIGHT}, 1.0f, 0.0f},
                           Row{{VK_LEFT, VK_RIGHT}, 0.0f, 0.0f}, Row{{VK_DOWN}, 0.0f, -1.0f}}) {
        const float x = g_gameState.ballX;
        const float y = g_gameState.ballY;
        Frame(row.keys);
        EXPECT_EQ(g_gameState.ballX, Moved(x, 0.25f * row.h, 0.06));
        EXPECT_EQ(g_gameState.ballY, Moved(y, 0.25f * row.v, -0.1));
    }
}

TEST_F(GameTest, WithoutACounterFrequencyTheFrameTimeIsZero) {
    fake::ScriptEveryCall("QueryPerformanceFrequency", fake::Fails(FALSE, 1));
    Frame({VK_RIGHT});
    Frame({VK_RIGHT});
    EXPECT_EQ(g_gameState.ballX, Moved(Moved(0.0f, 0.0f, 0.06), 0.0f, 0.06));
}

TEST_F(GameTest, CameraKeysMoveByTwoTenthsPerFrame) {
    Frame({'W'});
    Frame({'W', 'A'});
    Frame({'S', 'D', 'D'});
    const Camera& camera = Camera::Get();
    EXPECT_EQ(camera.position.z, ((10.0f - 0.2f) - 0.2f) + 0.2f);
    EXPECT_EQ(camera.position.x, (0.0f - 0.2f) + 0.2f);
    EXPECT_EQ(camera.position.y, 0.0f);
    for (int frame = 0; frame < 3; ++frame) {
        Frame({'W'});
    }
    EXPECT_EQ(camera.position.z, (((((10.0f - 0.2f) - 0.2f) + 0.2f) - 0.2f) - 0.2f) - 0.2f);
}

TEST_F(GameTest, XExactlyFifteenStaysAndTheFirstXBeyondRestartsInTheSameFrame) {
    UseFrameTime(10);  // 0.01 s per frame after the first
    // Start so that this frame's move lands exactly on 15, then on the next float above it.
    const float before15 = static_cast<float>(15.0 - 0.06);
    ASSERT_EQ(Moved(before15, 0.0f, 0.06), 15.0f);
    g_gameState.ballX = before15;
    g_gameState.ballY = 100.0f;  // clear of every box
    Frame();
    EXPECT_EQ(g_gameState.ballX, 15.0f);

    g_gameState.ballX = std::nextafter(before15, 100.0f);
    ASSERT_GT(Moved(g_gameState.ballX, 0.0f, 0.06), 15.0f);
    g_gameState.fade = 0.5f;
    g_gameState.wasHit = true;
    // In the middle of a jump, which the restart leaves running.
    g_gameState.isJumping = true;
    g_gameState.jumpLatched = true;
    g_gameState.jumpFrameCount = 4;
    const float y = g_gameState.ballY;
    Frame();
    EXPECT_EQ(g_gameState.ballX, 0.0f);
    EXPECT_EQ(g_gameState.fade, 1.0f);
    EXPECT_FALSE(g_gameState.wasHit);
    EXPECT_EQ(g_gameState.ballY, Moved(y, 0.01f * 24.0f, -0.1));  // the height is kept
    EXPECT_TRUE(g_gameState.isJumping);
    EXPECT_TRUE(g_gameState.jumpLatched);
    EXPECT_EQ(g_gameState.jumpFrameCount, 5);
}

// The eight boxes as the rules list them. A double bound is the double constant; a
// single-precision bound is a float (every one of them is exact in either precision). An open
// side is infinite.
struct BoxBounds {
    int box;
    double xLow, xHigh, yLow, yHigh;
};
constexpr double kOpen = std::numeric_limits<double>::infinity();
constexpr float kUp = std::numeric_limits<float>::infinity();  // for std::nextafter on floats
const BoxBounds kBoxes[] = {
    {1, 6.5, 7.5, 1.0, kOpen},       {2, 6.5, 7.5, -kOpen, -2.5},
    {3, 10.2, 11.0, -0.9, 0.9},      {4, 10.2, 11.0, 4.5, 10.0},
    {5, 10.2, 11.0, -10.0, -4.5},    {6, 2.3, 3.6, -0.9, 0.9},
    {7, 2.3, 3.6, 4.5, 10.0},        {8, 2.3, 3.6, -10.0, -4.5},
};

// The float nearest a bound on one side of it, compared in double: for a double bound these are
// the floats just either side of the double value; a single-precision bound is itself the
// nearest float at it.
float FloatAbove(double bound, bool orAt) {
    float value = static_cast<float>(bound);
    if (orAt ? static_cast<double>(value) < bound : static_cast<double>(value) <= bound) {
        value = std::nextafter(value, kUp);
    }
    return value;
}

float FloatBelow(double bound, bool orAt) {
    float value = static_cast<float>(bound);
    if (orAt ? static_cast<double>(value) > bound : static_cast<double>(value) >= bound) {
        value = std::nextafter(value, -kUp);
    }
    return value;
}

// A start from which one frame's drift (+0.06 or -0.1) ends exactly on the target, if any.
std::optional<float> StartLandingOn(float target, double perFrame) {
    float start = static_cast<float>(static_cast<double>(target) - perFrame);
    while (Moved(start, 0.0f, perFrame) < target) start = std::nextafter(start, kUp);
    while (Moved(start, 0.0f, perFrame) > target) start = std::nextafter(start, -kUp);
    if (Moved(start, 0.0f, perFrame) != target) {
        return std::nullopt;
    }
    return start;
}

TEST_F(GameTest, EveryBoxHoldsJustInsideEachBoundAndNotOnOrJustOutsideIt) {
    struct Probe {
        std::string what;
        float x;
        float y;
        bool hit;
        float away;  // where an unreachable outside probe may move: away from the box
    };
    std::vector<Probe> probes = {
        {"below -10 only box 2 holds", 7.0f, -50.0f, true, 0.0f},
        {"below -10 past box 2", 8.0f, -50.0f, false, 0.0f},
    };
    for (const BoxBounds& box : kBoxes) {
        // Across the bound being probed the ball is well inside: a quarter of the way in, or 2
        // from an open side's bound (never at y = 0, where no drift in y ends).
        const float acrossX = static_cast<float>(box.xLow + (box.xHigh - box.xLow) / 4);
        const float acrossY = static_cast<float>(box.yLow == -kOpen  ? box.yHigh - 2
                                                 : box.yHigh == kOpen ? box.yLow + 2
                                                 : box.yLow + (box.yHigh - box.yLow) / 4);
        const std::string name = "box " + std::to_string(box.box) + ", ";
        const auto probeX = [&](const char* what, float x, bool hit, float away) {
            probes.push_back({name + "x " + what, x, acrossY, hit, away});
        };
        const auto probeY = [&](const char* what, float y, bool hit, float away) {
            probes.push_back({name + "y " + what, acrossX, y, hit, away});
        };
        probeX("just above the low bound", FloatAbove(box.xLow, false), true, 0);
        probeX("at or just below the low bound", FloatBelow(box.xLow, true), false, -kUp);
        probeX("just below the high bound", FloatBelow(box.xHigh, false), true, 0);
        probeX("at or just above the high bound", FloatAbove(box.xHigh, true), false, kUp);
        if (box.yLow != -kOpen) {
            probeY("just above the low bound", FloatAbove(box.yLow, false), true, 0);
            probeY("at or just below the low bound", FloatBelow(box.yLow, true), false, -kUp);
        }
        if (box.yHigh != kOpen) {
            probeY("just below the high bound", FloatBelow(box.yHigh, false), true, 0);
            probeY("at or just above the high bound", FloatAbove(box.yHigh, true), false, kUp);
        }
    }
    for (Probe& probe : probes) {
        kelvo_test::ResetProcess();
        // Land the frame's move exactly on the probe. Not every float is the end of a drift (in
        // y just above 0.9 only every other one is): an outside probe then moves one float out.
        std::optional<float> startX = StartLandingOn(probe.x, 0.06);
        std::optional<float> startY = StartLandingOn(probe.y, -0.1);
        for (int step = 0; step < 2 && !(startX && startY) && probe.away != 0.0f; ++step) {
            if (!startX) probe.x = std::nextafter(probe.x, probe.away);
            if (!startY) probe.y = std::nextafter(probe.y, probe.away);
            startX = StartLandingOn(probe.x, 0.06);
            startY = StartLandingOn(probe.y, -0.1);
        }
        SCOPED_TRACE(::testing::Message()
                     << probe.what << " (" << std::setprecision(9) << probe.x << ", " << probe.y
                     << ")");
        ASSERT_TRUE(startX && startY);
        g_gameState.ballX = *startX;
        g_gameState.ballY = *startY;

        Frame();

        EXPECT_EQ(g_gameState.wasHit, probe.hit);
        if (probe.hit) {
            // Taken back whole: the ball stands where it stood, up to rounding.
            EXPECT_NEAR(g_gameState.ballX, *startX, 1e-5f);
            EXPECT_NEAR(g_gameState.ballY, *startY, 1e-5f);
        } else {
            EXPECT_EQ(g_gameState.ballX, probe.x);
            EXPECT_EQ(g_gameState.ballY, probe.y);
        }
    }
}

TEST_F(GameTest, BoxOneHoldsTheBallFor361FadingFramesThenTheRunRestarts) {
    kelvo_test::SceneData data;
    ASSERT_TRUE(data.Enter());
    ASSERT_TRUE(kelvo_test::OpenMainWindow());
    ASSERT_TRUE(SetUpScene());
    g_gameState.ballX = 6.45f;  // just left of box 1's face
    g_gameState.ballY = 2.0f;   // above its open bottom at 1

    int fadingFrames = 0;
    for (int frame = 0; !(g_gameState.wasHit == false && fadingFrames > 0); ++frame) {
        ASSERT_LT(frame, 500) << "the ball was never held";
        Frame();
        if (g_gameState.wasHit) {
            ++fadingFrames;
            ASSERT_LT(g_gameState.ballX, 6.5f);  // it never enters the box
            ASSERT_GT(g_gameState.ballY, 1.9f);  // nor sinks, up to rounding
        }
        ASSERT_LT(fadingFrames, 400);
    }
    EXPECT_EQ(fadingFrames, 361);
    EXPECT_EQ(g_gameState.ballX, 0.0f);  // the restart frame: no box at x = 0
    EXPECT_EQ(g_gameState.fade, 1.0f);
    // Every frame's fade went into the Default material's record 1.
    EXPECT_EQ(g_scene.defaultMaterial->uniforms[1].values[0], 1.0f);
    ReleaseScene();
}

// The whole program through the real frame loop: what reaches OpenGL frame by frame is what the
// rules give.
TEST_F(GameTest, AWholeRunSendsTheRulesBallPositionsAndFadeValues) {
    kelvo_test::SceneData data;
    ASSERT_TRUE(data.Enter());
    constexpr int kFrames = 300;
    fake::ScriptKeyState(VK_SPACE, std::vector<SHORT>(5, 0));
    std::vector<SHORT> space(kFrames + 1, 0);
    std::vector<SHORT> right(kFrames + 1, 0);
    for (int frame = 0; frame <= kFrames; ++frame) {
        space[frame] = (frame % 40 < 3) ? kDown : 0;
        right[frame] = (frame % 7 == 0) ? kDown : 0;
    }
    fake::ScriptKeyState(VK_SPACE, space);
    fake::ScriptKeyState(VK_RIGHT, right);
    fake::SetPerformanceFrequency(1000);
    // The start reading and the first frame's reading come together: the first frame takes no
    // time, and every later one 16 ms.
    std::vector<int64_t> counter = {0};
    for (int i = 0; i <= kFrames + 2; ++i) {
        counter.push_back(static_cast<int64_t>(i) * 16);
    }
    fake::SetPerformanceCounterValues(counter);
    fake::SetPeekHook([](int peekCall) {
        if (peekCall == kFrames + 1) {
            fake::PostTestMessage(g_mainWindow, WM_CLOSE, 0, 0);
        }
    });

    ASSERT_EQ(WinMain(kelvo_test::TestInstance(), nullptr, nullptr, SW_SHOW), 0);

    // The reference run, rule by rule, with the eight boxes as the rules list them.
    const auto inBox = [](float x, float y) {
        const double dx = x;
        const double dy = y;
        const bool column1 = 6.5 < dx && dx < 7.5;
        const bool column2 = 10.2 < dx && x < 11.0f;
        const bool column3 = 2.3 < dx && dx < 3.6;
        const bool middle = -0.9 < dy && dy < 0.9;
        const bool top = 4.5f < y && y < 10.0f;
        const bool bottom = -10.0f < y && y < -4.5f;
        return (column1 && y > 1.0f) || (column1 && y < -2.5f) ||
               ((column2 || column3) && (middle || top || bottom));
    };
    GameState state = {0.0f, 0.0f, 0, false, false, false, 1.0f};
    std::vector<float> ballX;
    std::vector<float> ballY;
    std::vector<float> fadeValues;
    for (int frame = 0; frame < kFrames; ++frame) {
        const float dt = frame == 0 ? 0.0f : 0.016f;
        const float h = right[frame] != 0 ? 1.0f : 0.0f;
        float v = 0.0f;
        if (!state.jumpLatched && !state.isJumping) {
            if (space[frame] != 0) {
                state.jumpLatched = state.isJumping = true;
            }
        } else if (state.isJumping) {
            v = 24.0f;
            if (++state.jumpFrameCount >= 10) {
                state.jumpFrameCount = 0;
                state.isJumping = false;
            }
        } else if (space[frame] == 0) {
            state.jumpLatched = false;
        }
        state.ballX = Moved(state.ballX, dt * h, 0.06);
        state.ballY = Moved(state.ballY, dt * v, -0.1);
        if (state.ballX > 15.0f || static_cast<double>(state.fade) <= 0.1) {
            state.ballX = 0.0f;
            state.fade = 1.0f;
            state.wasHit = false;
        }
        // Boxes do not overlap, so one push-back per frame at most.
        if (inBox(state.ballX, state.ballY)) {
            state.wasHit = true;
            state.ballX = Moved(state.ballX, -(dt * h), -0.06);
            state.ballY = Moved(state.ballY, -(dt * v), 0.1);
        }
        if (state.wasHit) {
            state.fade = static_cast<float>(static_cast<double>(state.fade) - 0.0025);
        }
        ballX.push_back(state.ballX - 7.0f);
        ballY.push_back(state.ballY);
        fadeValues.push_back(state.fade);
    }

    // The ball's translation is the first transform upload of every frame (nine per frame, three
    // each); the fade is the Default material's second record.
    std::vector<float> sentX;
    std::vector<float> sentY;
    std::vector<float> fades;
    const std::vector<fake::UniformUpload>& uploads = fake::UniformUploads();
    ASSERT_FALSE(uploads.empty());
    const GLuint defaultProgram = uploads[0].program;  // the ball's material is applied first
    int matrices = 0;
    for (const fake::UniformUpload& upload : uploads) {
        if (upload.function == "glUniformMatrix4fv") {
            if (matrices++ % 27 == 0) {
                sentX.push_back(upload.values[3]);
                sentY.push_back(upload.values[7]);
            }
        } else if (upload.function == "glUniform1fv" && upload.program == defaultProgram) {
            fades.push_back(upload.values[0]);
        }
    }
    ASSERT_EQ(sentX.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(sentX, ballX);
    EXPECT_EQ(sentY, ballY);
    EXPECT_EQ(fades, fadeValues);
    // The course was not clean: the ball met a box, and faded.
    EXPECT_LT(*std::min_element(fadeValues.begin(), fadeValues.end()), 1.0f);
}

}  // namespace
