// The rendering context: the pixel format asked for, each creation step's failure, and
// destruction from every partial state.
#include "graphics/render_context.h"

#include <cstring>

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

class RenderContextTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        // Must come first: it provides the g_mainWindow that the next line hands over.
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        // The context takes its window from this field, so it has to be set before
        // CreateRenderContext is called.
        g_renderContext.window = g_mainWindow;
        fake::ClearCalls();
    }
};

// Leaves a pattern where the next call's locals will lie, so that a field the code leaves unset
// shows as garbage instead of reading as zero by luck.
[[gnu::noinline]] void SoilTheStack() {
    // Volatile, because the compiler could otherwise drop writes to an array that nobody reads.
    // Not being inlined gives the function a stack frame of its own, which the next call then
    // reuses.
    volatile unsigned char bytes[4096];
    for (volatile unsigned char& byte : bytes) {
        byte = 0xA5;
    }
}

TEST_F(RenderContextTest, CreatesACurrentContextOnADoubleBuffered32BitFormat) {
    // A value that can be recognised again when it is passed on to SetPixelFormat.
    fake::ScriptCall("ChoosePixelFormat", 1, fake::Returns(7));

    // Has to stand directly before the creation, as a call in between could write over the
    // pattern.
    SoilTheStack();
    ASSERT_TRUE(CreateRenderContext());

    EXPECT_EQ(fake::CallNames(),
              (std::vector<std::string>{"GetDC", "ChoosePixelFormat", "SetPixelFormat",
                                        "wglCreateContext", "wglMakeCurrent"}));
    // The context that was made current is the same one that is stored.
    EXPECT_EQ(fake::CurrentRenderingContext(), g_renderContext.renderingContext);
    EXPECT_NE(g_renderContext.deviceContext, nullptr);

    const PIXELFORMATDESCRIPTOR* request = fake::LastPixelFormatRequest();
    // The comparison below reads through this pointer, so the test must stop here if no request
    // was recorded.
    ASSERT_NE(request, nullptr);
    PIXELFORMATDESCRIPTOR expected;
    // Clears the whole structure first, so fields not set below are compared as zero.
    std::memset(&expected, 0, sizeof(expected));
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = 0x25;
    expected.iPixelType = PFD_TYPE_RGBA;
    expected.cColorBits = 32;
    expected.iLayerType = PFD_MAIN_PLANE;
    // Byte for byte: every field not named above is zero, depth bits included.
    EXPECT_EQ(std::memcmp(request, &expected, sizeof(expected)), 0);
    // The same request goes to both calls, with the format that was chosen.
    EXPECT_EQ(fake::FindCall("ChoosePixelFormat")->args[1], fake::FindCall("SetPixelFormat")->args[2]);
    // The format number chosen above, passed on unchanged.
    EXPECT_EQ(fake::FindCall("SetPixelFormat")->args[1], "7");
    EXPECT_TRUE(fake::DebugOutput().empty());
}

struct CreationStep {
    const char* failingCall;
    // Wide enough for both kinds of failing result in the table, a null handle and FALSE.
    intptr_t failure;
    // The complete text, with the system's own words and the line ending that comes with them.
    const char* message;
    // What destruction afterwards must do.
    std::vector<std::string> destruction;
};

void PrintTo(const CreationStep& step, std::ostream* out) {
    *out << step.failingCall;
}

class RenderContextFailureTest : public RenderContextTest,
                                 public ::testing::WithParamInterface<CreationStep> {};

TEST_P(RenderContextFailureTest, WritesOneMessageAndLeavesItsPartsForDestruction) {
    const CreationStep& step = GetParam();
    // GetDC is given the same error code as the others. Its expected message has no system text,
    // so the row also shows that the code isn't reported for that call.
    fake::ScriptCall(step.failingCall, 1, fake::Fails(step.failure, fake::kErrorInvalidPixelFormat));

    EXPECT_FALSE(CreateRenderContext());
    EXPECT_EQ(fake::DebugOutput(), (std::vector<std::string>{step.message}));

    // Empties the list of calls but not the debug output, which is why the creation's one message
    // is still counted below.
    fake::ClearCalls();
    DestroyRenderContext();

    EXPECT_EQ(fake::CallNamesOf({"wglMakeCurrent", "wglDeleteContext", "ReleaseDC"}),
              step.destruction);
    EXPECT_EQ(fake::DebugOutput().size(), 1u);  // destruction adds nothing
    // All three fields are cleared whichever step failed, including the window that the caller had
    // set.
    EXPECT_EQ(g_renderContext.window, nullptr);
    EXPECT_EQ(g_renderContext.deviceContext, nullptr);
    EXPECT_EQ(g_renderContext.renderingContext, nullptr);
    // Whatever the creation had obtained before it failed has been given back.
    EXPECT_EQ(fake::HeldDeviceContexts(), 0);
    EXPECT_EQ(fake::LiveRenderingContexts(), 0);
}

// Destruction undoes just what was stored. After a failed GetDC there is nothing to undo; the next
// three failures leave only a device context. When wglMakeCurrent fails the rendering context
// already exists, so it too is unset and deleted before the device context is released.
INSTANTIATE_TEST_SUITE_P(
    EachStep, RenderContextFailureTest,
    ::testing::Values(
        // No colon and no system text: GetDC leaves no last error.
        CreationStep{"GetDC", 0, "Windows failed to get the device context", {}},
        CreationStep{"ChoosePixelFormat", 0,
                     "Windows couldn't choose the closest pixel format: The pixel format is "
                     "invalid.\r\n",
                     {"ReleaseDC"}},
        CreationStep{"SetPixelFormat", FALSE,
                     "Windows couldn't set the desired pixel format: The pixel format is "
                     "invalid.\r\n",
                     {"ReleaseDC"}},
        CreationStep{"wglCreateContext", 0,
                     "Windows failed to create an OpenGL rendering context: The pixel format is "
                     "invalid.\r\n",
                     {"ReleaseDC"}},
        CreationStep{"wglMakeCurrent", FALSE,
                     "Windows failed to set the current OpenGL rendering context: The pixel "
                     "format is invalid.\r\n",
                     {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC"}}),
    [](const ::testing::TestParamInfo<CreationStep>& param) {
        return std::string(param.param.failingCall);
    });

TEST_F(RenderContextTest, DestructionUnsetsDeletesAndReleasesInOrder) {
    ASSERT_TRUE(CreateRenderContext());
    HDC deviceContext = g_renderContext.deviceContext;
    // The device context goes back to the window it came from.
    const std::string window = fake::FindCall("GetDC")->args[0];
    ASSERT_NE(window, "null");
    // The window's text had to be copied first, since this forgets the GetDC call it was read
    // from.
    fake::ClearCalls();

    DestroyRenderContext();

    // The device context goes back with the window it came from.
    const std::string dc = fake::FindCall("ReleaseDC")->args[1];
    EXPECT_NE(window, "null");
    // The order matters: the context is unset before it is deleted, and the device context goes
    // last because the unsetting still uses it. The window's text comes from GetDC, so the release
    // must name the window that the device context was obtained from.
    EXPECT_EQ(fake::CallTextsOf({"wglMakeCurrent", "wglDeleteContext", "ReleaseDC"}),
              (std::vector<std::string>{
                  "wglMakeCurrent(" + dc + ", null)",
                  "wglDeleteContext(" + fake::FindCall("wglDeleteContext")->args[0] + ")",
                  "ReleaseDC(" + window + ", " + dc + ")"}));
    EXPECT_NE(deviceContext, nullptr);
    EXPECT_EQ(fake::CurrentRenderingContext(), nullptr);
    EXPECT_EQ(fake::LiveRenderingContexts(), 0);
    EXPECT_EQ(fake::HeldDeviceContexts(), 0);
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(RenderContextTest, DestructionWithNothingOrASecondTimeDoesNothing) {
    // The fixture has set a window, but a window alone gives destruction nothing to release.
    DestroyRenderContext();
    EXPECT_TRUE(fake::CallNames().empty());

    // Needed again because the destruction above cleared the field.
    g_renderContext.window = g_mainWindow;
    ASSERT_TRUE(CreateRenderContext());
    DestroyRenderContext();
    fake::ClearCalls();
    DestroyRenderContext();

    EXPECT_TRUE(fake::CallNames().empty());
    EXPECT_TRUE(fake::DebugOutput().empty());
    EXPECT_EQ(g_renderContext.window, nullptr);
}

TEST_F(RenderContextTest, AFailedUnsetKeepsTheContextButStillReleasesTheDeviceContext) {
    ASSERT_TRUE(CreateRenderContext());
    // Creation calls wglMakeCurrent too, so the unsetting is picked out by its null second
    // argument and not by its position.
    fake::ScriptCallWhen(
        "wglMakeCurrent", [](const fake::Call& call, int) { return call.args[1] == "null"; },
        fake::Fails(FALSE, fake::kErrorInvalidHandle));

    DestroyRenderContext();

    EXPECT_EQ(fake::DebugOutput(),
              (std::vector<std::string>{
                  "Windows failed to unset the current OpenGL rendering context: The handle is "
                  "invalid.\r\n"}));
    // A context that may still be current isn't deleted, but that doesn't hold up the release of
    // the device context.
    EXPECT_EQ(fake::CountCalls("wglDeleteContext"), 0);
    EXPECT_EQ(fake::CountCalls("ReleaseDC"), 1);
    // The handle is forgotten although the context wasn't deleted, so a second destruction
    // wouldn't try again.
    EXPECT_EQ(g_renderContext.renderingContext, nullptr);
    EXPECT_EQ(g_renderContext.deviceContext, nullptr);
}

TEST_F(RenderContextTest, AFailedDeleteIsReportedAndDestructionGoesOn) {
    ASSERT_TRUE(CreateRenderContext());
    // The unsetting before it succeeds, so this covers a failure in the middle of the three steps.
    fake::ScriptCall("wglDeleteContext", 1, fake::Fails(FALSE, fake::kErrorInvalidHandle));

    DestroyRenderContext();

    EXPECT_EQ(fake::DebugOutput(),
              (std::vector<std::string>{
                  "Windows failed to delete the OpenGL rendering context: The handle is "
                  "invalid.\r\n"}));
    // The device context is released and the fields are cleared just as after a successful
    // deletion.
    EXPECT_EQ(fake::CountCalls("ReleaseDC"), 1);
    EXPECT_EQ(g_renderContext.renderingContext, nullptr);
    EXPECT_EQ(g_renderContext.window, nullptr);
}

}  // namespace
