// The game's own work per frame as a plain program, so that the same source times the host build
// and the WebAssembly one (Node) alike: after the real start-up with the game's data, blocks of
// frames of UpdateGame, ClearFrame and DrawScene, with the run-time OpenGL functions doing
// nothing and the test double recording nothing. tools/web_bench.py runs both builds in turn.
//
// Most of such a frame's instructions are the double's own (its OpenGL 1.1 calls and key polls
// look up their scripts), so blocks of two kinds alternate: "double", where those calls reach
// the double, and "game", where they return at once and only the game's code is left.
//
// Usage: kelvo_frame_cost FRAMES ROUNDS. One uncounted block of each kind warms up; then each
// round prints "double NS_PER_FRAME" and "game NS_PER_FRAME". Exit 1 when a frame did not draw
// the whole scene.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/frame_loop.h"
#include "app/frame_timer.h"
#include "game/game.h"
#include "perf/quiet_scene.h"

namespace {

// The double's calls that a frame makes, reached through the linker's --wrap (perf/CMakeLists.txt
// names them by their mangled names): passed on, or answered at once with nothing down and no
// error.
bool g_skipDoubleCalls = false;

}  // namespace

#define KELVO_PASS_OR_SKIP(mangled, result, parameters, arguments)        \
    extern "C" result __real_##mangled parameters;                       \
    extern "C" result __wrap_##mangled parameters {                      \
        return g_skipDoubleCalls ? result() : __real_##mangled arguments; \
    }
KELVO_PASS_OR_SKIP(_Z8glEnablej, void, (GLenum capability), (capability))
KELVO_PASS_OR_SKIP(_Z9glDisablej, void, (GLenum capability), (capability))
KELVO_PASS_OR_SKIP(_Z11glBlendFuncjj, void, (GLenum source, GLenum destination),
                   (source, destination))
KELVO_PASS_OR_SKIP(_Z11glDepthFuncj, void, (GLenum function), (function))
KELVO_PASS_OR_SKIP(_Z11glDepthMaskh, void, (GLboolean flag), (flag))
KELVO_PASS_OR_SKIP(_Z7glClearj, void, (GLbitfield mask), (mask))
KELVO_PASS_OR_SKIP(_Z12glClearColorffff, void, (GLclampf r, GLclampf g, GLclampf b, GLclampf a),
                   (r, g, b, a))
KELVO_PASS_OR_SKIP(_Z12glClearDepthd, void, (GLclampd depth), (depth))
KELVO_PASS_OR_SKIP(_Z14glDrawElementsjijPKv, void,
                   (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),
                   (mode, count, type, indices))
KELVO_PASS_OR_SKIP(_Z10glGetErrorv, GLenum, (), ())
KELVO_PASS_OR_SKIP(_Z16GetAsyncKeyStatei, SHORT, (int virtualKey), (virtualKey))
#undef KELVO_PASS_OR_SKIP

namespace {

using namespace quiet_scene;

bool StartUpAt60Hz() {
    if (!StartUp()) {
        return false;
    }
    // Frames of a 60 Hz display on a 10 MHz counter, set here rather than read, so that both
    // builds play the same game: the ball sinks, meets a box, fades and starts again.
    g_frameTimer.isInitialized = true;
    g_frameTimer.secondsPerTick = 1.0 / 10000000.0;
    g_frameTimer.previousElapsedTicks = 0;
    g_frameTimer.currentElapsedTicks = 166667;
    return true;
}

void RunFrames(long frames) {
    for (long i = 0; i < frames; ++i) {
        const Vector3 ballPosition = UpdateGame();
        ClearFrame();
        DrawScene(ballPosition);
    }
}

long ReadCount(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 1 && value <= 100000000 ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc == 3 ? ReadCount(argv[1]) : 0;
    const long rounds = argc == 3 ? ReadCount(argv[2]) : 0;
    if (frames == 0 || rounds == 0) {
        std::fprintf(stderr, "usage: %s FRAMES ROUNDS\n", argc > 0 ? argv[0] : "kelvo_frame_cost");
        return 2;
    }
    if (!StartUpAt60Hz()) {
        std::fprintf(stderr, "the scene could not be set up\n");
        return 1;
    }
    PointEntryPointsAtNothing();
    long counted = 0;
    for (long round = -1; round < rounds; ++round) {
        // Each kind goes first in every other round.
        for (const bool second : {false, true}) {
            const bool skip = second == (round % 2 == 0);
            g_skipDoubleCalls = skip;
            const auto start = std::chrono::steady_clock::now();
            RunFrames(frames);
            const auto end = std::chrono::steady_clock::now();
            g_skipDoubleCalls = false;
            counted += frames;
            if (round >= 0) {
                const double ns = std::chrono::duration<double, std::nano>(end - start).count();
                std::printf("%s %.1f\n", skip ? "game" : "double", ns / static_cast<double>(frames));
            }
        }
    }
    const bool complete = g_uploads == kUploadsPerFrame * counted;
    if (!complete) {
        std::fprintf(stderr, "%ld uploads in %ld frames: a frame did not draw the whole scene\n",
                     g_uploads, counted);
    }
    RestoreEntryPoints();
    ShutDown();
    return complete && std::fflush(stdout) == 0 ? 0 : 1;
}
