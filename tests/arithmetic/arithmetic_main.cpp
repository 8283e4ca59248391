// KelvoArithmetic: plays the game's own rules for a few thousand frames with set frame times and
// key states, then builds the three transform matrices for a fixed set of inputs, and prints
// every value as the hex of its bits, one line per item. The same source is built for 32-bit and
// 64-bit Windows and for the host (against the test double); tests/e2e/arithmetic.py requires the
// three outputs to be identical, so any build that rounds differently shows up as a differing
// line.
//
// Lines: "frame N keys K dt D | x y fade | count jumping hit latched | drawX drawY drawZ |
// camX camY camZ" after each frame, "phase N done: WHAT" after each restart, then
// "matrix NAME e0 ... e15".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/frame_timer.h"
#include "game/game.h"
#include "platform/platform.h"
#include "scene/camera.h"
#include "scene/math.h"

#if !defined(_WIN32)
#include "testdouble/fake.h"
#endif

namespace {

// The keys the game polls, as bits of one per-frame mask.
struct Key {
    int virtualKey;
    uint32_t bit;
};
constexpr uint32_t kLeft = 1u << 0, kRight = 1u << 1, kDown = 1u << 2, kSpace = 1u << 3,
                   kMouse = 1u << 4, kW = 1u << 5, kS = 1u << 6, kA = 1u << 7, kD = 1u << 8;
const Key kKeys[] = {{VK_LEFT, kLeft}, {VK_RIGHT, kRight}, {VK_DOWN, kDown},
                     {VK_SPACE, kSpace}, {VK_LBUTTON, kMouse}, {'W', kW},
                     {'S', kS},         {'A', kA},           {'D', kD}};

uint32_t g_keysDown = 0;

}  // namespace

#if defined(_WIN32)
// The game reads the keyboard through user32's GetAsyncKeyState import. This program defines
// that import slot itself, so the linker takes it instead of user32's and the game's unchanged
// code reads the scripted keys: down is the high bit, as Windows reports it.
namespace {
SHORT WINAPI ScriptedKeyState(int virtualKey) {
    for (const Key& key : kKeys) {
        if (key.virtualKey == virtualKey) {
            return (g_keysDown & key.bit) != 0 ? static_cast<SHORT>(0x8000) : 0;
        }
    }
    return 0;
}
}  // namespace
#if defined(__i386__)
#define KELVO_KEY_STATE_IMPORT "__imp__GetAsyncKeyState@4"
#else
#define KELVO_KEY_STATE_IMPORT "__imp_GetAsyncKeyState"
#endif
extern "C" SHORT(WINAPI* const kelvoKeyStateImport)(int) __asm__(KELVO_KEY_STATE_IMPORT) =
    &ScriptedKeyState;
#endif

namespace {

void SetKeys(uint32_t keys) {
    g_keysDown = keys;
#if !defined(_WIN32)
    for (const Key& key : kKeys) {
        fake::ScriptKeyState(key.virtualKey,
                             {(keys & key.bit) != 0 ? static_cast<SHORT>(0x8000) : SHORT{0}});
    }
#endif
}

std::string Hex(uint64_t bits, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<size_t>(i)] = kDigits[bits & 0xF];
        bits >>= 4;
    }
    return text;
}

std::string Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Hex(bits, 8);
}

std::string Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Hex(bits, 16);
}

void PrintMatrix(const char* name, const Matrix4& m) {
    std::string line = std::string("matrix ") + name;
    for (float e : m.elements) {
        line += ' ' + Bits(e);
    }
    std::puts(line.c_str());
}

// Frame times: a 10 MHz counter (Windows' usual rate) and frame lengths from 5 to 30 ms drawn
// by a fixed linear congruential sequence, so dt takes many values that are not round.
struct FrameClock {
    uint32_t seed = 12345u;
    int64_t ticks = 0;

    void Advance() {
        seed = seed * 1664525u + 1013904223u;
        g_frameTimer.previousElapsedTicks = ticks;
        ticks += 50000 + static_cast<int64_t>((seed >> 8) % 250001u);
        g_frameTimer.currentElapsedTicks = ticks;
    }
};

// The course is played in phases; each ends with a restart of the run. A phase says at which
// height a small pilot keeps the ball (by starting jumps, and by Down to cut a jump short), from
// which x on it aims at a second height, and whether the side and camera keys play. No pilot:
// the ball just sinks.
struct Phase {
    const char* what;
    bool piloted;
    float targetY;
    float switchX;
    float laterTargetY;
    bool sideKeys;
};
const Phase kPhases[] = {
    {"sinks onto box 8 and fades out", false, 0.0f, 99.0f, 0.0f, false},
    {"sinks from its new height onto box 8 again", false, 0.0f, 99.0f, 0.0f, false},
    {"climbs, passes the first column low, then meets box 2", true, -3.6f, 99.0f, 0.0f, false},
    {"crosses the course through the low gaps", true, -2.2f, 99.0f, 0.0f, true},
    {"jumps into box 1 from the left", true, 2.5f, 99.0f, 0.0f, true},
    {"runs into box 6 at mid height", true, 0.0f, 99.0f, 0.0f, true},
    {"passes two columns low, then rises into box 3", true, -2.0f, 7.6f, 0.2f, true},
    {"crosses the course again", true, -2.2f, 99.0f, 0.0f, true},
};
constexpr int kMaxFrames = 5000;

uint32_t PilotKeys(const Phase& phase, int frame, int jumpsStarted) {
    const GameState& state = g_gameState;
    uint32_t keys = 0;
    if (phase.piloted) {
        const float targetY = state.ballX > phase.switchX ? phase.laterTargetY : phase.targetY;
        // Start a jump only from idle (buttons up, no jump running): one press frame, then let
        // go so the jump can end and the next one can start. Alternate the two jump buttons.
        if (state.ballY < targetY && !state.jumpLatched) {
            keys |= (jumpsStarted % 2 == 0) ? kSpace : kMouse;
        }
        if (state.isJumping && state.ballY > targetY + 0.5f) {
            keys |= kDown;
        }
    }
    if (phase.sideKeys) {
        if (frame % 13 < 3) keys |= kLeft;
        if (frame % 11 < 4) keys |= kRight;
        if (frame % 97 < 5) keys |= kW;
        if (frame % 89 < 3) keys |= kS;
        if (frame % 71 < 4) keys |= kA;
        if (frame % 53 < 6) keys |= kD;
    }
    return keys;
}

void PlayCourse() {
    // Set frame times: the timer reads as initialised with a 10 MHz counter.
    g_frameTimer.isInitialized = true;
    g_frameTimer.secondsPerTick = 1.0 / 10000000.0;
    FrameClock clock;
    size_t phaseIndex = 0;
    int jumpsStarted = 0;
    for (int frame = 0; frame < kMaxFrames && phaseIndex < sizeof kPhases / sizeof kPhases[0];
         ++frame) {
        const uint32_t keys = PilotKeys(kPhases[phaseIndex], frame, jumpsStarted);
        SetKeys(keys);
        clock.Advance();
        const bool wasJumping = g_gameState.isJumping;
        const float xBefore = g_gameState.ballX;
        const Vector3 draw = UpdateGame();
        if (g_gameState.isJumping && !wasJumping) {
            ++jumpsStarted;
        }
        const GameState& s = g_gameState;
        const Vector3 camera = Camera::Get().position;
        const std::string line =
            "frame " + std::to_string(frame) + " keys " + Hex(keys, 3) + " dt " +
            Bits(g_frameTimer.GetLastFrameSeconds()) + " | " + Bits(s.ballX) + ' ' +
            Bits(s.ballY) + ' ' + Bits(s.fade) + " | " + std::to_string(s.jumpFrameCount) + ' ' +
            (s.isJumping ? '1' : '0') + ' ' + (s.wasHit ? '1' : '0') + ' ' +
            (s.jumpLatched ? '1' : '0') + " | " + Bits(draw.x) + ' ' + Bits(draw.y) + ' ' +
            Bits(draw.z) + " | " + Bits(camera.x) + ' ' + Bits(camera.y) + ' ' + Bits(camera.z);
        std::puts(line.c_str());
        // A restart sets x back to 0: the phase is done.
        if (s.ballX == 0.0f && xBefore > 0.0f) {
            std::printf("phase %u done: %s\n", static_cast<unsigned>(phaseIndex),
                        kPhases[phaseIndex].what);
            ++phaseIndex;
        }
    }
    SetKeys(0);
}

// The matrices the scene uploads, built as the upload builds them, for fixed objects and
// cameras, and for the camera as the course left it.
void PrintMatrices(const Matrix4& viewAtStart) {
    const Quaternion identity{1.0f, 0.0f, 0.0f, 0.0f};
    PrintMatrix("viewToScreen", Matrix4::CreateViewToScreen());
    PrintMatrix("worldToView.start", viewAtStart);
    const Camera& camera = Camera::Get();
    PrintMatrix("worldToView.moved",
                Matrix4::CreateWorldToView(
                    Matrix4::CreateTransform(camera.orientation, camera.position)));

    const Vector3 positions[] = {{6.0f, 0.0f, -5.0f},
                                 {-7.0f, 0.0f, 0.0f},
                                 {0.1f, -0.2f, 0.3f},
                                 {1.0e-3f, 123.456f, -7.5f},
                                 {g_gameState.ballX - 7.0f, g_gameState.ballY, 0.0f}};
    int index = 0;
    for (const Vector3& position : positions) {
        const std::string name = "localToWorld." + std::to_string(index++);
        PrintMatrix(name.c_str(), Matrix4::CreateTransform(identity, position));
    }

    // Cameras with turned orientations too: the matrix code handles any unit quaternion.
    const Quaternion orientations[] = {identity,
                                       {0.0f, 0.0f, 0.0f, 1.0f},
                                       {0.70710677f, 0.0f, 0.70710677f, 0.0f},
                                       {0.5f, 0.5f, 0.5f, 0.5f},
                                       {0.8f, 0.36f, 0.48f, 0.0f},
                                       {0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f}};
    const Vector3 cameraPositions[] = {{1.5f, -2.25f, 9.8f}, {-0.3f, 0.7f, 3.3333333f}};
    index = 0;
    for (const Quaternion& orientation : orientations) {
        for (const Vector3& position : cameraPositions) {
            const Matrix4 transform = Matrix4::CreateTransform(orientation, position);
            const std::string suffix = std::to_string(index++);
            PrintMatrix(("transform." + suffix).c_str(), transform);
            PrintMatrix(("worldToView." + suffix).c_str(), Matrix4::CreateWorldToView(transform));
        }
    }
}

}  // namespace

int main() {
#if !defined(_WIN32)
    fake::Reset();
#endif
    const Camera& camera = Camera::Get();
    const Matrix4 viewAtStart =
        Matrix4::CreateWorldToView(Matrix4::CreateTransform(camera.orientation, camera.position));
    PlayCourse();
    PrintMatrices(viewAtStart);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
