// Every host test starts from a fresh process: the double's tables and the game's process-wide
// objects back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/debug_output.h"
#include "app/frame_timer.h"
#include "app/main_window.h"
#include "game/game.h"
#include "graphics/gl_entry_points.h"
#include "graphics/render_context.h"
#include "testdouble/fake.h"

namespace kelvo_test {

inline HINSTANCE TestInstance() {
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
}

inline void ResetProcess() {
    fake::Reset();
    g_mainWindow = nullptr;
    g_renderContext = RenderContext{};
    g_frameTimer = FrameTimer{};
    g_gameState = GameState{0.0f, 0.0f, 0, false, false, false, 1.0f};
    ForgetDebugMessages();
#define KELVO_CLEAR_GL_POINTER(result, name, parameters, arguments) name = nullptr;
    KELVO_GL_FUNCTIONS(KELVO_CLEAR_GL_POINTER)
#undef KELVO_CLEAR_GL_POINTER
}

class KelvoTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcess(); }
    void TearDown() override { fake::Reset(); }
};

}  // namespace kelvo_test
