// The least a program can do to show a first frame in the same window: the game's window and
// rendering context, the same message draining and one clear and swap, with no scene. The
// yardstick for the game's own start-up.
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "bench/bench_report.h"
#include "graphics/render_context.h"
#include "platform/platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int initialShowState) {
    MarkStartUpStep("to WinMain");
    if (!OpenGameWindow(instance, initialShowState)) {
        return 2;
    }
    MarkStartUpStep("window");
    int exitCode = 2;
    g_renderContext.window = g_mainWindow;
    const bool contextReady = CreateRenderContext();
    MarkStartUpStep("rendering context");
    if (!contextReady) {
        WriteBenchLine("failed: no rendering context");
    } else if (!DrainMessages()) {
        WriteBenchLine("failed: the window was closed before the first frame");
    } else {
        ClearFrame();
        SwapBuffers(g_renderContext.deviceContext);
        WriteFirstSwapLine();
        exitCode = 0;
    }
    DestroyRenderContext();
    CloseGameWindow(instance);
    return exitCode;
}
