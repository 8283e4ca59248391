// The rules mix single and double precision on purpose: each step rounds exactly where the game
// has always rounded, so a run plays out the same on every machine.
#include "game/game.h"

#include "app/frame_timer.h"
#include "platform/platform.h"
#include "scene/camera.h"
#include "scene/scene.h"

GameState g_gameState = {0.0f, 0.0f, 0, false, false, false, 1.0f};

namespace {

// Game coordinates run from 0 to 15 along the course; the world is shifted by -7 in x.
constexpr float kWorldShiftX = 7.0f;
constexpr int32_t kJumpFrames = 10;
constexpr float kJumpSpeed = 24.0f;  // game units per second, scaled by the frame time
constexpr float kCameraStep = 0.2f;

// Down is any bit but bit 0, which only says the key was pressed since the last query.
bool IsDown(int virtualKey) {
    return static_cast<uint16_t>(GetAsyncKeyState(virtualKey)) > 1;
}

// a + b in single precision, then c added in double precision and rounded back.
float AddThenAdd(float a, float b, double c) {
    return static_cast<float>(static_cast<double>(a + b) + c);
}

bool Between(double low, float value, double high) {
    return low < static_cast<double>(value) && static_cast<double>(value) < high;
}

bool Between(float low, float value, float high) {
    return low < value && value < high;
}

// The eight boxes in their order; bounds marked double in the rules compare in double.
bool InsideBox(int box, float x, float y) {
    switch (box) {
        case 1: return Between(6.5, x, 7.5) && y > 1.0f;
        case 2: return Between(6.5, x, 7.5) && y < -2.5f;
        case 3: return Between(10.2, x, 11.0) && Between(-0.9, y, 0.9);
        case 4: return Between(10.2, x, 11.0) && Between(4.5f, y, 10.0f);
        case 5: return Between(10.2, x, 11.0) && Between(-10.0f, y, -4.5f);
        case 6: return Between(2.3, x, 3.6) && Between(-0.9, y, 0.9);
        case 7: return Between(2.3, x, 3.6) && Between(4.5f, y, 10.0f);
        case 8: return Between(2.3, x, 3.6) && Between(-10.0f, y, -4.5f);
        default: return false;
    }
}

}  // namespace

Vector3 UpdateGame() {
    GameState& state = g_gameState;

    float h = 0.0f;
    if (IsDown(VK_LEFT)) {
        h = -1.0f;
    }
    if (IsDown(VK_RIGHT)) {
        h = h + 1.0f;
    }

    float v = 0.0f;
    if (!state.jumpLatched && !state.isJumping) {
        // Space is polled only while the button is up.
        if (IsDown(VK_LBUTTON) || IsDown(VK_SPACE)) {
            state.jumpLatched = true;
            state.isJumping = true;
        }
    } else if (state.isJumping) {
        v = kJumpSpeed;
        state.jumpFrameCount = state.jumpFrameCount + 1;
        if (state.jumpFrameCount >= kJumpFrames) {
            state.jumpFrameCount = 0;
            state.isJumping = false;
        }
    } else if (!IsDown(VK_LBUTTON) && !IsDown(VK_SPACE)) {
        state.jumpLatched = false;
    }
    if (IsDown(VK_DOWN)) {
        v = -1.0f;
    }

    if (IsDown('W')) {
        Camera::Get().position.z = Camera::Get().position.z - kCameraStep;
    }
    if (IsDown('S')) {
        Camera::Get().position.z = Camera::Get().position.z + kCameraStep;
    }
    if (IsDown('A')) {
        Camera::Get().position.x = Camera::Get().position.x - kCameraStep;
    }
    if (IsDown('D')) {
        Camera::Get().position.x = Camera::Get().position.x + kCameraStep;
    }

    const float dt = static_cast<float>(g_frameTimer.GetLastFrameSeconds());
    const float dx = dt * h;
    const float dy = dt * v;

    state.ballX = AddThenAdd(state.ballX, dx, 0.06);
    state.ballY = AddThenAdd(state.ballY, dy, -0.1);

    if (state.ballX > 15.0f || static_cast<double>(state.fade) <= 0.1) {
        state.ballX = 0.0f;
        state.fade = 1.0f;
        state.wasHit = false;
    }

    for (int box = 1; box <= 8; ++box) {
        if (InsideBox(box, state.ballX, state.ballY)) {
            // Take the frame's move back, with the same rounding as the move.
            state.wasHit = true;
            state.ballX = AddThenAdd(state.ballX, -dx, -0.06);
            state.ballY = AddThenAdd(state.ballY, -dy, 0.1);
        }
    }

    if (state.wasHit) {
        state.fade = static_cast<float>(static_cast<double>(state.fade) - 0.0025);
    }

    // A Default material with fewer than two records has no place for the fade value; the
    // material ignores such a write.
    if (g_scene.defaultMaterial != nullptr) {
        g_scene.defaultMaterial->SetUniformValue(1, 0, state.fade);
    }

    return Vector3{state.ballX - kWorldShiftX, state.ballY, 0.0f};
}
