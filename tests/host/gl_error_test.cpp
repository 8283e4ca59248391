// The one-read error check after a guarded OpenGL call, and the text of an error code that GLU
// does not know (for which gluErrorString gives null).
#include "graphics/gl_error.h"

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;

TEST_F(KelvoTest, AGuardedCallReportsItsErrorOnceWithTheErrorsText) {
    struct Row {
        GLenum error;
        const char* text;
    };
    for (const Row& row : {Row{GL_INVALID_VALUE, "invalid value"},
                           Row{GL_OUT_OF_MEMORY, "out of memory"},
                           Row{0x0507, "unknown OpenGL error 0x0507"}}) {
        kelvo_test::ResetProcess();
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());
        fake::ClearCalls();
        fake::ScriptCall("glClear", 1, fake::RaisesGlError(row.error));
        glClear(GL_COLOR_BUFFER_BIT);

        EXPECT_FALSE(CheckGlError("OpenGL failed to clear: "));

        EXPECT_EQ(fake::DebugOutput(),
                  (std::vector<std::string>{std::string("OpenGL failed to clear: ") + row.text}));
        EXPECT_EQ(fake::CountCalls("glGetError"), 1);
        // The error was read, so nothing is left for the next check.
        EXPECT_TRUE(CheckGlError("unused: "));
        EXPECT_EQ(fake::DebugOutput().size(), 1u);
    }
}

}  // namespace
