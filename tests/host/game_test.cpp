// The ball game, frame by frame: input with the down rule, the three jump states, the camera
// keys, the mixed-precision motion, the restart, the boxes' bounds and push-back, the fade and
// where its value goes.
#include "game/game.h"

#include <algorithm>
#include <cmath>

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
    // Nine keys polled per frame, in the rules' order, when nothing is pressed.
    const std::vector<std::string> polls = fake::CallTextsOf({"GetAsyncKeyState"});
    const std::vector<std::string> lastFrame(polls.end() - 9, polls.end());
    EXPECT_EQ(lastFrame, (std::vector<std::string>{
                             "GetAsyncKeyState(37)", "GetAsyncKeyState(39)", "GetAsyncKeyState(1)",
                             "GetAsyncKeyState(32)", "GetAsyncKeyState(40)", "GetAsyncKeyState(87)",
                             "GetAsyncKeyState(83)", "GetAsyncKeyState(65)", "GetAsyncKeyState(68)"}));
}

TEST_F(GameTest, AJumpGivesTwentyFourInTheTenFramesAfterThePressAndDownOverridesIt) {
    UseFrameTime(10);  // 0.01 s per frame
    Frame();           // the first frame takes no time
    for (bool holdDown : {false, true}) {
        SCOPED_TRACE(holdDown);
        g_gameState = GameState{0.0f, 0.0f, 0, false, false, false, 1.0f};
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
    };
    for (const Row& row : {Row{{VK_LEFT}, -1.0f}, Row{{VK_RIGHT}, 1.0f}, Row{{VK_LEFT, VK_RIGHT}, 0.0f}}) {
        const float x = g_gameState.ballX;
        Frame(row.keys);
        EXPECT_EQ(g_gameState.ballX, Moved(x, 0.25f * row.h, 0.06));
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
    const float y = g_gameState.ballY;
    Frame();
    EXPECT_EQ(g_gameState.ballX, 0.0f);
    EXPECT_EQ(g_gameState.fade, 1.0f);
    EXPECT_FALSE(g_gameState.wasHit);
    EXPECT_EQ(g_gameState.ballY, Moved(y, 0.0f, -0.1));  // the height is kept
}

TEST_F(GameTest, BoundsNearestTheDoubleConstantsFallWhereTheRulesSay) {
    // A position is placed so that the frame's move (+0.06, -0.1) lands exactly on it.
    struct Row {
        const char* what;
        float x;
        float y;
        bool hit;
    };
    const Row rows[] = {
        {"y nearest 0.9 inside boxes 3 and 6", 3.0f, 0.9f, true},
        {"y nearest -0.9 inside boxes 3 and 6", 3.0f, -0.9f, true},
        {"x nearest 3.6 inside boxes 6 to 8", 3.6f, 0.5f, true},
        {"x nearest 2.3 outside boxes 6 to 8", 2.3f, 0.5f, false},
        {"x nearest 10.2 outside boxes 3 to 5", 10.2f, 0.5f, false},
        {"x exactly 11 outside boxes 3 to 5", 11.0f, 0.5f, false},
        {"y exactly 1 outside box 1", 7.0f, 1.0f, false},
        {"below -10 only box 2 holds", 7.0f, -50.0f, true},
        {"below -10 past box 2", 8.0f, -50.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kelvo_test::ResetProcess();
        // Find a start whose move ends exactly on the wanted position.
        float startX = static_cast<float>(static_cast<double>(row.x) - 0.06);
        while (Moved(startX, 0.0f, 0.06) < row.x) startX = std::nextafter(startX, 100.0f);
        while (Moved(startX, 0.0f, 0.06) > row.x) startX = std::nextafter(startX, -100.0f);
        float startY = static_cast<float>(static_cast<double>(row.y) + 0.1);
        while (Moved(startY, 0.0f, -0.1) < row.y) startY = std::nextafter(startY, 100.0f);
        while (Moved(startY, 0.0f, -0.1) > row.y) startY = std::nextafter(startY, -100.0f);
        ASSERT_EQ(Moved(startX, 0.0f, 0.06), row.x);
        ASSERT_EQ(Moved(startY, 0.0f, -0.1), row.y);
        g_gameState.ballX = startX;
        g_gameState.ballY = startY;

        Frame();

        EXPECT_EQ(g_gameState.wasHit, row.hit);
        if (row.hit) {
            // Taken back whole: the ball stands where it stood, up to rounding.
            EXPECT_NEAR(g_gameState.ballX, startX, 1e-5f);
            EXPECT_NEAR(g_gameState.ballY, startY, 1e-5f);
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
    while (!(g_gameState.wasHit == false && fadingFrames > 0)) {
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
