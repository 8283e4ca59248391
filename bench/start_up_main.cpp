// The game's start-up up to its first swapped frame: the same steps as the game's WinMain,
// messages drained as the frame loop does before its first frame, one frame, then the game's
// release. Writes the time from process creation to the return of that frame's swap.
#include "app/debug_output.h"
#include "app/frame_loop.h"
#include "bench/bench_report.h"
#include "platform/platform.h"
#include "scene/scene.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int initialShowState) {
    MarkStartUpStep("to WinMain");
    if (!OpenGameWindow(instance, initialShowState)) {
        return 2;
    }
    MarkStartUpStep("window");
    int exitCode = 2;
    const bool sceneReady = SetUpScene();
    MarkStartUpStep("scene set-up");
    if (!sceneReady) {
        WriteBenchLine("failed: the scene could not be set up: " + FirstDebugMessage());
    } else if (!DrainMessages()) {
        WriteBenchLine("failed: the window was closed before the first frame");
        ReleaseScene();
    } else {
        RunFrame();
        WriteFirstSwapLine();
        ReleaseScene();
        exitCode = 0;
    }
    CloseGameWindow(instance);
    return exitCode;
}
