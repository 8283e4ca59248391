// What one frame's game step and scene drawing cost the CPU: UpdateGame then DrawScene, after the
// real start-up with the game's own data. The run-time OpenGL functions do nothing here and the
// test double records nothing, so the figure is the game's own work plus the double's few
// OpenGL 1.1 and input calls.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "game/game.h"
#include "perf/quiet_scene.h"

namespace {

using namespace quiet_scene;

bool g_frameWasIncomplete = false;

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
