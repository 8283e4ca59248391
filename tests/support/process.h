// A fresh process for tests and fuzz targets: the double's tables and the game's process-wide
// records back at their start values, and a window with a current context on demand.
#pragma once

#include <cstdint>

#include "app/debug_output.h"
#include "app/frame_timer.h"
#include "app/main_window.h"
#include "game/game.h"
#include "graphics/gl_entry_points.h"
#include "graphics/render_context.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "testdouble/fake.h"

namespace kelvo_test {

inline HINSTANCE TestInstance() {
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
}

// The camera as the game makes it on first use. Taken by the first reset, before anything has
// moved it, so that every reset goes back to the game's own start rather than to a copy of it.
inline const Camera& GameStartCamera() {
    static const Camera start = Camera::Get();
    return start;
}

// The game's state as the program starts it, taken by the first reset in the same way.
inline const GameState& GameStartState() {
    static const GameState start = g_gameState;
    return start;
}

inline void ResetProcess() {
    fake::Reset();
    g_mainWindow = nullptr;
    g_renderContext = RenderContext{};
    g_frameTimer = FrameTimer{};
    g_gameState = GameStartState();
    ForgetDebugMessages();
    g_scene = Scene{};
    Camera::Get() = GameStartCamera();
#define KELVO_CLEAR_GL_POINTER(result, name, parameters, arguments) name = nullptr;
    KELVO_GL_FUNCTIONS(KELVO_CLEAR_GL_POINTER)
#undef KELVO_CLEAR_GL_POINTER
}

// The registered class and the shown main window, as start-up makes them.
inline bool OpenMainWindow() {
    if (RegisterMainWindowClass(TestInstance()) == 0) {
        return false;
    }
    g_mainWindow = CreateMainWindow(TestInstance(), SW_SHOW);
    return g_mainWindow != nullptr;
}

// The main window, a current rendering context and the loaded entry points, as a successful
// start-up leaves them. False if any of it could not be made.
inline bool BringUpGraphicsDevice() {
    if (!OpenMainWindow()) {
        return false;
    }
    g_renderContext.window = g_mainWindow;
    return CreateRenderContext() && LoadOpenGlExtensions(nullptr);
}

}  // namespace kelvo_test
