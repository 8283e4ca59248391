#include "app/win_main.h"

#include <string>

#include "app/debug_output.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "scene/scene.h"

namespace {

// The reason is already in the debugger output, which a player does not see: show it too.
void ShowStartupFailure() {
    std::string text = "Kelvo could not start, so it will close now.";
    if (!FirstDebugMessage().empty()) {
        text += "\n\n";
        text += FirstDebugMessage();
    }
    MessageBoxA(nullptr, text.c_str(), kStartupFailureCaption, MB_ICONERROR);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int initialShowState) {
    if (RegisterMainWindowClass(instance) == 0) {
        return -1;
    }
    g_mainWindow = CreateMainWindow(instance, initialShowState);
    if (g_mainWindow == nullptr) {
        UnregisterMainWindowClass(instance);
        return -1;
    }

    int exitCode = -1;
    if (SetUpScene()) {
        RunFrameLoop(exitCode);
    } else {
        // The box comes before the window goes: destroying the window posts the quit message,
        // which would end the box's modal loop at once.
        ShowStartupFailure();
    }

    DestroyMainWindow();
    UnregisterMainWindowClass(instance);
    return exitCode;
}
