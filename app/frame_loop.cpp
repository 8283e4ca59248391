#include "app/frame_loop.h"

#include <cstring>

#include "app/frame_timer.h"
#include "game/game.h"
#include "graphics/render_context.h"
#include "platform/platform.h"
#include "scene/scene.h"

void ClearFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glGetError();  // clears a pending error flag; nothing in a frame tests for errors
    glClearDepth(1.0);
    // The depth clear obeys the depth write mask, which the last program drawn may have turned off.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RunFrame() {
    g_frameTimer.Update();
    const Vector3 ballPosition = UpdateGame();
    ClearFrame();
    DrawScene(ballPosition);
    SwapBuffers(g_renderContext.deviceContext);
}

bool RunFrameLoop(int& exitCode) {
    MSG message;
    std::memset(&message, 0, sizeof(message));
    do {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            RunFrame();
        }
    } while (message.message != WM_QUIT);

    ReleaseScene();
    exitCode = static_cast<int>(message.wParam);
    return true;
}
