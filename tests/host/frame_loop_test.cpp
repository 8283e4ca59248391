// The frame loop and the frame timer: what a frame does and in which order, messages before
// frames, the exit codes, and the timer's readings and retries.
#include "app/frame_loop.h"

#include <algorithm>

#include "scene/scene.h"
#include "tests/host/scene_data.h"
#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

class FrameLoopTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(data_.Enter());
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        ASSERT_TRUE(SetUpScene());
        fake::ClearCalls();
    }

    kelvo_test::SceneData data_;

    static size_t IndexOf(const std::string& function, int nth = 1) {
        const fake::Call* call = fake::FindCall(function, nth);
        return call == nullptr ? SIZE_MAX : static_cast<size_t>(call - fake::Calls().data());
    }
};

TEST_F(FrameLoopTest, AFrameRunsItsStepsInOrderAndTheQuitMessageEndsTheLoop) {
    fake::ScheduleMessage(2, nullptr, WM_QUIT, 5, 0);
    int exitCode = -7;

    ASSERT_TRUE(RunFrameLoop(exitCode));

    EXPECT_EQ(exitCode, 5);
    const std::string poll = "GetAsyncKeyState";
    EXPECT_EQ(fake::CallNamesOf({"PeekMessageA", "QueryPerformanceFrequency",
                                 "QueryPerformanceCounter", "GetAsyncKeyState", "glClearColor",
                                 "glGetError", "glClearDepth", "glDepthMask", "glClear",
                                 "SwapBuffers", "TranslateMessage", "DispatchMessageA",
                                 "wglDeleteContext", "ReleaseDC"}),
              (std::vector<std::string>{
                  "PeekMessageA", "QueryPerformanceFrequency", "QueryPerformanceCounter",
                  "QueryPerformanceCounter",
                  // The game step polls its nine keys between the timer and the clear.
                  poll, poll, poll, poll, poll, poll, poll, poll, poll,
                  "glClearColor", "glGetError", "glClearDepth",
                  "glDepthMask", "glClear",
                  // The scene's five binds each set depth writing.
                  "glDepthMask", "glDepthMask", "glDepthMask", "glDepthMask", "glDepthMask",
                  "SwapBuffers",
                  // The quit message is translated and dispatched like any other.
                  "PeekMessageA", "TranslateMessage", "DispatchMessageA",
                  // Then the scene is released: nine deletions, each with its error read.
                  "glGetError", "glGetError", "glGetError", "glGetError", "glGetError",
                  "glGetError", "glGetError", "glGetError", "glGetError", "wglDeleteContext",
                  "ReleaseDC"}));
    EXPECT_EQ(fake::CallTextsOf({"glClearColor", "glClearDepth", "glClear"}),
              (std::vector<std::string>{"glClearColor(0, 0, 0, 1)", "glClearDepth(1)",
                                        "glClear(16640)"}));
    EXPECT_EQ(fake::FindCall("glDepthMask")->args[0], "1");
    EXPECT_EQ(fake::CountCalls("glDrawElements"), 9);
    EXPECT_EQ(fake::FindCall("PeekMessageA")->args[1], "null");
    EXPECT_EQ(fake::FindCall("PeekMessageA")->args[4], "1");  // PM_REMOVE
    EXPECT_EQ(fake::FindCall("SwapBuffers")->args[0], fake::FindCall("ReleaseDC")->args[1]);
    EXPECT_EQ(fake::LiveRenderingContexts(), 0);
    EXPECT_EQ(fake::GlCallsWithoutContext(), 0);
}

TEST_F(FrameLoopTest, MessagesAreDrainedBeforeAnyFrameRuns) {
    for (int i = 0; i < 3; ++i) {
        fake::ScheduleMessage(1, g_mainWindow, WM_KEYUP, 'X', 0);
    }
    // The quit as the window procedure posts it: it comes whatever message range the loop asks
    // for, so a loop that asked for too few messages ends too, with the key messages undelivered.
    fake::SetPeekHook([](int peekCall) {
        if (peekCall == 6) {
            PostQuitMessage(0);
        }
    });
    int exitCode = -1;

    RunFrameLoop(exitCode);

    EXPECT_EQ(fake::CountCalls("DispatchMessageA"), 4);
    EXPECT_EQ(fake::FramesSwapped(), 2);
    EXPECT_LT(IndexOf("DispatchMessageA", 3), IndexOf("QueryPerformanceCounter"));
    EXPECT_TRUE(fake::PendingMessages().empty());
}

// Leaves a WM_QUIT message record's values all over the stack below the caller, where the next
// function the caller calls keeps its locals.
[[gnu::noinline]] void LeaveStaleQuitMessagesOnTheStack() {
    volatile UINT words[8192];
    for (size_t i = 0; i < 8192; ++i) {
        words[i] = WM_QUIT;
    }
    static_cast<void>(words);
}

TEST_F(FrameLoopTest, AStaleMessageRecordOnTheStackDoesNotEndTheLoop) {
    // A first run binds the call, so that nothing runs between the fill and the loop below.
    fake::ScheduleMessage(1, nullptr, WM_QUIT, 0, 0);
    int exitCode = -1;
    RunFrameLoop(exitCode);
    kelvo_test::ResetProcess();
    ASSERT_TRUE(kelvo_test::OpenMainWindow());
    ASSERT_TRUE(SetUpScene());
    // The first pass finds no message: only the record's zero fill tells it that no quit came.
    fake::ScheduleMessage(3, nullptr, WM_QUIT, 6, 0);

    LeaveStaleQuitMessagesOnTheStack();
    RunFrameLoop(exitCode);

    EXPECT_EQ(exitCode, 6);
    EXPECT_EQ(fake::FramesSwapped(), 2);
}

TEST_F(FrameLoopTest, ClosingTheWindowEndsWithZeroAndAConfirmedEscapeWithOne) {
    // The close box sends WM_CLOSE; Alt+F4 reaches the default procedure as a system key.
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } closes[] = {{WM_CLOSE, 0, 0}, {WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29}};
    int exitCode = -1;
    for (const auto& close : closes) {
        kelvo_test::ResetProcess();
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        ASSERT_TRUE(SetUpScene());
        const HWND window = g_mainWindow;
        fake::ScheduleMessage(3, window, close.message, close.wParam, close.lParam);
        exitCode = -1;
        RunFrameLoop(exitCode);
        EXPECT_EQ(exitCode, 0) << close.message;
        EXPECT_EQ(g_mainWindow, nullptr);
        EXPECT_FALSE(fake::FindWindowInfo(window)->alive);
        EXPECT_EQ(fake::FramesSwapped(), 2);
    }

    kelvo_test::ResetProcess();
    ASSERT_TRUE(kelvo_test::OpenMainWindow());
    ASSERT_TRUE(SetUpScene());
    fake::ScheduleMessage(2, g_mainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    fake::ScriptCall("MessageBoxA", 1, fake::Returns(IDYES));
    exitCode = -1;
    RunFrameLoop(exitCode);
    EXPECT_EQ(exitCode, 1);
    // The Escape key reached the procedure as a character, through translation.
    EXPECT_EQ(fake::MessageBoxes().size(), 1u);
    ASSERT_NE(g_mainWindow, nullptr);
    EXPECT_TRUE(fake::FindWindowInfo(g_mainWindow)->alive);
}

TEST_F(FrameLoopTest, NoFrameRunsWhileTheQuitQuestionIsOpen) {
    fake::ScheduleMessage(2, g_mainWindow, WM_CHAR, VK_ESCAPE, 0);
    fake::ScheduleMessage(5, nullptr, WM_QUIT, 0, 0);
    int framesWhileAsking = -1;
    fake::SetMessageBoxHook(
        [&](const fake::MessageBoxInfo&) { framesWhileAsking = fake::FramesSwapped(); });
    int exitCode = -1;

    RunFrameLoop(exitCode);

    EXPECT_EQ(framesWhileAsking, 1);
    EXPECT_EQ(fake::FramesSwapped(), 3);  // passes 1, 3 and 4
    EXPECT_EQ(exitCode, 0);
}

class FrameTimerTest : public KelvoTest {};

TEST_F(FrameTimerTest, TheFirstFrameTakesNoTimeAndLaterFramesTheTimeBetweenUpdates) {
    fake::SetPerformanceFrequency(1000);
    fake::SetPerformanceCounterValues({100, 100, 400, 1400, 1400});

    g_frameTimer.Update();
    EXPECT_EQ(g_frameTimer.GetLastFrameSeconds(), 0.0);
    g_frameTimer.Update();
    EXPECT_DOUBLE_EQ(g_frameTimer.GetLastFrameSeconds(), 0.3);
    // A pause (a message box, a window drag) lands whole in the next frame.
    g_frameTimer.Update();
    EXPECT_DOUBLE_EQ(g_frameTimer.GetLastFrameSeconds(), 1.0);
    g_frameTimer.Update();
    EXPECT_EQ(g_frameTimer.GetLastFrameSeconds(), 0.0);

    EXPECT_EQ(fake::CountCalls("QueryPerformanceFrequency"), 1);
    EXPECT_EQ(g_frameTimer.startCount.QuadPart, 100);
    EXPECT_EQ(g_frameTimer.currentElapsedTicks, 1300);
}

TEST_F(FrameTimerTest, WithoutAFrequencyEveryFrameTakesNoTimeAndEveryCallTriesAgain) {
    // A failed query, and a query that answers 0.
    for (int row = 0; row < 2; ++row) {
        kelvo_test::ResetProcess();
        if (row == 0) {
            fake::ScriptEveryCall("QueryPerformanceFrequency", fake::Fails(FALSE, 1));
        } else {
            fake::SetPerformanceFrequency(0);
        }
        fake::SetPerformanceCounterValues({0, 5000, 90000});

        g_frameTimer.Update();
        g_frameTimer.Update();
        EXPECT_EQ(g_frameTimer.GetLastFrameSeconds(), 0.0);

        EXPECT_FALSE(g_frameTimer.isInitialized);
        EXPECT_EQ(fake::CountCalls("QueryPerformanceFrequency"), 3);
        EXPECT_EQ(g_frameTimer.secondsPerTick, 0.0);
    }
}

TEST_F(FrameTimerTest, AFailedStartReadingIsRetriedWhole) {
    fake::SetPerformanceFrequency(4);
    fake::ScriptCall("QueryPerformanceCounter", 1, fake::Fails(FALSE, 1));
    fake::SetPerformanceCounterValues({0, 8, 12, 20});

    g_frameTimer.Update();
    EXPECT_FALSE(g_frameTimer.isInitialized);
    g_frameTimer.Update();
    EXPECT_TRUE(g_frameTimer.isInitialized);
    EXPECT_EQ(fake::CountCalls("QueryPerformanceFrequency"), 2);
    EXPECT_EQ(g_frameTimer.startCount.QuadPart, 8);
    EXPECT_EQ(g_frameTimer.currentElapsedTicks, 4);
    EXPECT_EQ(g_frameTimer.secondsPerTick, 0.25);
}

}  // namespace
