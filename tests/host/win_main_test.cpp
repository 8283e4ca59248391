// Whole runs of the program against the double: start-up, frames, each way of ending, and a
// start-up that cannot complete.
#include "app/win_main.h"

#include <algorithm>

#include "tests/host/fixture.h"
#include "tests/host/scene_data.h"

namespace {

using kelvo_test::KelvoTest;

// Whole runs need the scene's data in the working directory.
class RunTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(data_.Enter());
    }
    kelvo_test::SceneData data_;
};
using kelvo_test::TestInstance;

size_t IndexOf(const std::string& function, int nth = 1) {
    const fake::Call* call = fake::FindCall(function, nth);
    return call == nullptr ? SIZE_MAX : static_cast<size_t>(call - fake::Calls().data());
}

// The window exists only once WinMain runs, so the message is posted when the loop asks.
void PostToMainWindowAt(int peekCall, UINT message, WPARAM wParam) {
    fake::SetPeekHook([=](int call) {
        if (call == peekCall) {
            fake::PostTestMessage(g_mainWindow, message, wParam, 0);
        }
    });
}

void ExpectNothingLeftBehind() {
    EXPECT_FALSE(fake::IsClassRegistered(kMainWindowClassName));
    for (const fake::WindowInfo& window : fake::Windows()) {
        EXPECT_FALSE(window.alive);
    }
    EXPECT_EQ(fake::LiveRenderingContexts(), 0);
    EXPECT_EQ(fake::HeldDeviceContexts(), 0);
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
    EXPECT_EQ(fake::LibraryReferences(), 0);
    EXPECT_EQ(fake::OutstandingLocalAllocations(), 0);
    EXPECT_EQ(fake::GlCallsWithoutContext(), 0);
    EXPECT_EQ(g_mainWindow, nullptr);
}

TEST_F(RunTest, ARunClosedByThePlayerExitsWithZero) {
    PostToMainWindowAt(4, WM_CLOSE, 0);

    EXPECT_EQ(WinMain(TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT), 0);

    EXPECT_GE(fake::FramesSwapped(), 2);
    EXPECT_TRUE(fake::MessageBoxes().empty());
    // The window went while the loop ran; shutdown found nothing left to destroy.
    EXPECT_EQ(fake::CountCalls("DestroyWindow"), 1);
    EXPECT_LT(IndexOf("DestroyWindow"), IndexOf("wglDeleteContext"));
    EXPECT_EQ(fake::CallNames().back(), "UnregisterClassA");
    ExpectNothingLeftBehind();
}

TEST_F(RunTest, AConfirmedEscapeExitsWithOneAndTheWindowGoesAfterTheScene) {
    PostToMainWindowAt(3, WM_KEYDOWN, VK_ESCAPE);
    fake::ScriptCall("MessageBoxA", 1, fake::Returns(IDYES));

    EXPECT_EQ(WinMain(TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT), 1);

    EXPECT_EQ(fake::FramesSwapped(), 2);
    EXPECT_LT(IndexOf("wglDeleteContext"), IndexOf("DestroyWindow"));
    EXPECT_LT(IndexOf("DestroyWindow"), IndexOf("UnregisterClassA"));
    ExpectNothingLeftBehind();
}

TEST_F(RunTest, FailuresAtShutdownAreShownAndLeaveTheExitCodeAlone) {
    PostToMainWindowAt(2, WM_CHAR, VK_ESCAPE);
    fake::ScriptCall("MessageBoxA", 1, fake::Returns(IDYES));
    fake::ScriptCall("DestroyWindow", 1, fake::Fails(FALSE, fake::kErrorAccessDenied));

    EXPECT_EQ(WinMain(TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT), 1);

    // The window could not go, so neither could its class.
    ASSERT_EQ(fake::MessageBoxes().size(), 3u);
    EXPECT_EQ(fake::MessageBoxes()[1].caption, "Couldn't Destroy Main Window");
    EXPECT_EQ(fake::MessageBoxes()[2].caption, "Couldn't Unregister Main Window Class");
    EXPECT_EQ(fake::MessageBoxes()[2].text,
              "Windows failed to unregister the main window's class: "
              "Class still has open windows.\r\n");
    EXPECT_NE(g_mainWindow, nullptr);
}

TEST_F(RunTest, AStartUpThatFailsTellsThePlayerWhyRunsNoFrameAndExitsWithMinusOne) {
    fake::ScriptCall("wglCreateContext", 1, fake::Fails(0, fake::kErrorInvalidPixelFormat));

    EXPECT_EQ(WinMain(TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT), -1);

    EXPECT_EQ(fake::CountCalls("PeekMessageA"), 0);
    EXPECT_EQ(fake::FramesSwapped(), 0);
    const std::string reason =
        "Windows failed to create an OpenGL rendering context: The pixel format is invalid.\r\n";
    EXPECT_EQ(fake::DebugOutput(), (std::vector<std::string>{reason}));
    ASSERT_EQ(fake::MessageBoxes().size(), 1u);
    const fake::MessageBoxInfo& box = fake::MessageBoxes()[0];
    EXPECT_EQ(box.caption, kStartupFailureCaption);
    EXPECT_EQ(box.text, "Kelvo could not start, so it will close now.\n\n" + reason);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
    // The box is shown while the window still exists: the quit message that its destruction
    // posts would otherwise close the box at once.
    EXPECT_LT(IndexOf("MessageBoxA"), IndexOf("DestroyWindow"));
    ExpectNothingLeftBehind();
}

}  // namespace
