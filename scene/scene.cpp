#include "scene/scene.h"

#include <string>

#include "app/debug_output.h"
#include "app/main_window.h"
#include "graphics/gl_entry_points.h"
#include "graphics/render_context.h"
#include "platform/platform.h"

bool SetUpScene() {
    g_renderContext.window = g_mainWindow;

    if (!CreateRenderContext()) {
        ReleaseScene();
        return false;
    }

    std::string errorMessage;
    if (!LoadOpenGlExtensions(&errorMessage)) {
        WriteDebugMessage(errorMessage);
        ReleaseScene();
        return false;
    }

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    return true;
}

void DrawScene(const Vector3& ballPosition) {
    static_cast<void>(ballPosition);
}

void ReleaseScene() {
    DestroyRenderContext();
}
