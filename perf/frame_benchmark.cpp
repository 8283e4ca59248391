// What one frame's game step and scene drawing cost the CPU: UpdateGame then DrawScene, after the
// real start-up with the game's own data. The run-time OpenGL functions do nothing here and the
// test double records nothing, so the figure is the game's own work plus the double's few
// OpenGL 1.1 and input calls.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "game/game.h"
#include "graphics/gl_entry_points.h"
#include "scene/scene.h"
#include "testdouble/fake.h"

namespace {

template <typename... Arguments>
void Ignore(const Arguments&...) {}

#define KELVO_DO_NOTHING(result, name, parameters, arguments) \
    result APIENTRY Nothing_##name parameters {               \
        Ignore arguments;                                     \
        return result();                                      \
    }
KELVO_GL_FUNCTIONS(KELVO_DO_NOTHING)
#undef KELVO_DO_NOTHING

// The one run-time function that counts its calls: every frame uploads three matrices for each
// of its nine draws, which shows the frames drew the whole scene.
constexpr long kUploadsPerFrame = 27;
long g_uploads = 0;
bool g_frameWasIncomplete = false;

void APIENTRY CountUpload(GLint, GLsizei, GLboolean, const GLfloat*) {
    ++g_uploads;
}

struct EntryPoints {
#define KELVO_ENTRY_POINT_FIELD(result, name, parameters, arguments) name##Proc name;
    KELVO_GL_FUNCTIONS(KELVO_ENTRY_POINT_FIELD)
#undef KELVO_ENTRY_POINT_FIELD
};

EntryPoints g_loaded = {};

void PointEntryPointsAtNothing() {
#define KELVO_SAVE_AND_REPLACE(result, name, parameters, arguments) \
    g_loaded.name = name;                                           \
    name = &Nothing_##name;
    KELVO_GL_FUNCTIONS(KELVO_SAVE_AND_REPLACE)
#undef KELVO_SAVE_AND_REPLACE
    glUniformMatrix4fv = &CountUpload;
}

void RestoreEntryPoints() {
#define KELVO_RESTORE(result, name, parameters, arguments) name = g_loaded.name;
    KELVO_GL_FUNCTIONS(KELVO_RESTORE)
#undef KELVO_RESTORE
}

HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
}

// WinMain's start-up.
bool StartUp() {
    if (chdir(KELVO_RUN_DIR) != 0) {
        std::fprintf(stderr, "cannot enter %s, where the game's data is\n", KELVO_RUN_DIR);
        return false;
    }
    fake::SetRecording(false);
    if (RegisterMainWindowClass(Instance()) == 0) {
        return false;
    }
    g_mainWindow = CreateMainWindow(Instance(), SW_SHOWDEFAULT);
    if (g_mainWindow == nullptr || !SetUpScene()) {
        for (const std::string& text : fake::DebugOutput()) {
            std::fprintf(stderr, "debugger output: %s\n", text.c_str());
        }
        return false;
    }
    return true;
}

void ShutDown() {
    ReleaseScene();
    DestroyMainWindow();
    UnregisterMainWindowClass(Instance());
}

void UpdateGameAndDrawScene(benchmark::State& state) {
    g_uploads = 0;
    for (auto _ : state) {
        const Vector3 ballPosition = UpdateGame();
        DrawScene(ballPosition);
    }
    if (g_uploads != kUploadsPerFrame * static_cast<long>(state.iterations())) {
        g_frameWasIncomplete = true;
        state.SkipWithError("a frame did not upload the transforms of all nine draws");
    }
}
BENCHMARK(UpdateGameAndDrawScene);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    if (!StartUp()) {
        std::fprintf(stderr, "the scene could not be set up\n");
        return 1;
    }
    PointEntryPointsAtNothing();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RestoreEntryPoints();
    ShutDown();
    return g_frameWasIncomplete ? 1 : 0;
}
