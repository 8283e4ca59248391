// The whole program on the host: WinMain through the test double with the game's own data, for
// the number of frames given on the command line, after which the player closes the window.
// Callgrind runs it at two frame counts to find the cost of one frame; memcheck runs it whole.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/win_main.h"
#include "testdouble/fake.h"
#include "tests/support/process.h"

namespace {

bool ReadFrameCount(int argc, char** argv, int& frames) {
    if (argc != 2) {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || value < 1 || value > 100000000) {
        return false;
    }
    frames = static_cast<int>(value);
    return true;
}

// What the run left behind in the simulated system; empty when everything was given back.
std::string Leftovers() {
    std::string text;
    if (fake::LiveGlObjectCount() != 0) {
        text += " OpenGL objects";
    }
    if (fake::LiveRenderingContexts() != 0 || fake::HeldDeviceContexts() != 0) {
        text += " contexts";
    }
    if (fake::OpenFileHandles() != 0) {
        text += " file handles";
    }
    if (fake::GlCallsWithoutContext() != 0) {
        text += " OpenGL calls without a context";
    }
    if (fake::IncompleteDraws() != 0) {
        text += " draws without a vertex array, element buffer or program";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!ReadFrameCount(argc, argv, frames)) {
        std::fprintf(stderr, "usage: %s FRAMES (the frames to run before the window is closed)\n",
                     argv[0]);
        return 2;
    }
    if (chdir(KELVO_RUN_DIR) != 0) {
        std::fprintf(stderr, "cannot enter %s, where the game's data is\n", KELVO_RUN_DIR);
        return 2;
    }

    // The double's own bookkeeping would otherwise outweigh the game's.
    fake::SetRecording(false);
    fake::SetPeekHook([frames](int peek) {
        if (peek == frames + 1) {
            fake::PostTestMessage(g_mainWindow, WM_CLOSE, 0, 0);
        }
    });
    const int exitCode = WinMain(kelvo_test::TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT);

    for (const std::string& text : fake::DebugOutput()) {
        std::fprintf(stderr, "debugger output: %s\n", text.c_str());
    }
    for (const fake::MessageBoxInfo& box : fake::MessageBoxes()) {
        std::fprintf(stderr, "message box: %s\n", box.text.c_str());
    }
    const std::string leftovers = Leftovers();
    const bool clean = exitCode == 0 && fake::FramesSwapped() == frames &&
                       fake::DebugOutput().empty() && fake::MessageBoxes().empty() &&
                       leftovers.empty();
    std::printf("%d frames swapped of %d, exit code %d%s%s\n", fake::FramesSwapped(), frames,
                exitCode, leftovers.empty() ? "" : ", left behind:", leftovers.c_str());
    fake::Reset();
    return clean ? 0 : 1;
}
