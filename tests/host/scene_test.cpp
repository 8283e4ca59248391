// Scene set-up and release as far as the graphics device goes: the context, the entry points and
// the initial OpenGL state, and what a failure at each of them leaves.
#include "scene/scene.h"

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

class SceneTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        fake::ClearCalls();
    }
};

TEST_F(SceneTest, SetUpBringsUpTheDeviceThenSetsTheInitialState) {
    ASSERT_TRUE(SetUpScene());

    EXPECT_EQ(g_renderContext.window, g_mainWindow);
    EXPECT_EQ(fake::CurrentRenderingContext(), g_renderContext.renderingContext);
    EXPECT_EQ(fake::CountCalls("wglGetProcAddress"), 29);
    EXPECT_EQ(fake::CallTextsOf({"glEnable", "glDepthMask", "glDepthFunc", "glGetError"}),
              (std::vector<std::string>{"glEnable(2884)", "glEnable(2929)", "glDepthMask(1)",
                                        "glDepthFunc(515)"}));
    // The state comes after the device, which it needs.
    EXPECT_EQ(fake::CallNames().back(), "glDepthFunc");
    EXPECT_TRUE(fake::IsGlEnabled(GL_CULL_FACE));
    EXPECT_TRUE(fake::IsGlEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(fake::GlDepthFunc(), static_cast<GLenum>(GL_LEQUAL));
    EXPECT_EQ(fake::GlCallsWithoutContext(), 0);
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(SceneTest, AFailedContextLooksNothingUpAndReleasesWhatItHeld) {
    fake::ScriptCall("SetPixelFormat", 1, fake::Fails(FALSE, fake::kErrorInvalidPixelFormat));

    EXPECT_FALSE(SetUpScene());

    EXPECT_EQ(fake::CountCalls("wglGetCurrentContext"), 0);
    EXPECT_EQ(fake::CountCalls("wglGetProcAddress"), 0);
    EXPECT_EQ(fake::CountCalls("CreateFileA"), 0);
    EXPECT_EQ(fake::DebugOutput(),
              (std::vector<std::string>{
                  "Windows couldn't set the desired pixel format: The pixel format is invalid.\r\n"}));
    EXPECT_EQ(fake::HeldDeviceContexts(), 0);
    EXPECT_EQ(g_renderContext.window, nullptr);
    EXPECT_EQ(fake::GlCallsWithoutContext(), 0);
}

TEST_F(SceneTest, AMissingEntryPointIsWrittenUnchangedAndTheContextDestroyed) {
    fake::ScriptProcAddress("glGenVertexArrays", 3);

    EXPECT_FALSE(SetUpScene());

    EXPECT_EQ(fake::DebugOutput(),
              (std::vector<std::string>{
                  "Windows failed to find the address of the OpenGL function \"glGenVertexArrays\""}));
    EXPECT_EQ(fake::CountCalls("CreateFileA"), 0);
    EXPECT_EQ(fake::CountCalls("glEnable"), 0);
    EXPECT_EQ(fake::LiveRenderingContexts(), 0);
    EXPECT_EQ(fake::HeldDeviceContexts(), 0);
    EXPECT_EQ(g_renderContext.renderingContext, nullptr);
}

TEST_F(SceneTest, ReleaseDestroysTheContextOnceAndASecondReleaseTouchesNothing) {
    ASSERT_TRUE(SetUpScene());
    fake::ClearCalls();

    ReleaseScene();
    EXPECT_EQ(fake::CallNamesOf({"wglMakeCurrent", "wglDeleteContext", "ReleaseDC"}),
              (std::vector<std::string>{"wglMakeCurrent", "wglDeleteContext", "ReleaseDC"}));
    EXPECT_EQ(fake::LiveRenderingContexts(), 0);

    fake::ClearCalls();
    ReleaseScene();
    EXPECT_TRUE(fake::CallNames().empty());
    EXPECT_TRUE(fake::DebugOutput().empty());
    // The table stays as it was.
    EXPECT_NE(glUseProgram, nullptr);
}

}  // namespace
