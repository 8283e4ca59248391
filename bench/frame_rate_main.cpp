// The game's frame rate against a floor that only clears and swaps, in the real window with the
// real scene. Blocks of each kind alternate, so drift of the machine hits both alike.
// Usage: KelvoFrameRate.exe [kind] [blocks [frames per block]]; the figures go to the debugger
// output. The kind measured against the floor is the game's whole frame unless one of these is
// named, to see where a frame's time goes:
//   step   the frame timer and the game step, then the clear and the swap: no scene
//   scene  the clear, the scene with the ball where a run starts, and the swap: no game step
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/debug_output.h"
#include "app/frame_loop.h"
#include "app/frame_timer.h"
#include "bench/bench_report.h"
#include "game/game.h"
#include "graphics/render_context.h"
#include "platform/platform.h"
#include "scene/scene.h"

namespace {

constexpr int kDefaultBlocks = 20;
constexpr int kDefaultFramesPerBlock = 200;

void RunFloorFrame() {
    ClearFrame();
    SwapBuffers(g_renderContext.deviceContext);
}

void RunStepFrame() {
    g_frameTimer.Update();
    UpdateGame();
    ClearFrame();
    SwapBuffers(g_renderContext.deviceContext);
}

void RunSceneFrame() {
    // A fresh run's ball, at the left end of the course.
    ClearFrame();
    DrawScene(Vector3{-7.0f, 0.0f, 0.0f});
    SwapBuffers(g_renderContext.deviceContext);
}

struct Kind {
    const char* argument;
    const char* label;
    void (*frame)();
};

const Kind kKinds[] = {
    {"frame", "game frame", RunFrame},
    {"step", "game step, clear and swap", RunStepFrame},
    {"scene", "clear, scene and swap", RunSceneFrame},
};

struct Options {
    const Kind* kind;
    int blocks;
    int framesPerBlock;
};

// False when the command line is not [kind] [blocks [frames per block]].
bool ReadOptions(const char* commandLine, Options& options) {
    options = Options{&kKinds[0], kDefaultBlocks, kDefaultFramesPerBlock};
    std::vector<std::string> words;
    std::string word;
    for (const char* c = commandLine != nullptr ? commandLine : "";; ++c) {
        if (*c == '\0' || *c == ' ' || *c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
            if (*c == '\0') {
                break;
            }
        } else {
            word += *c;
        }
    }
    size_t next = 0;
    if (next < words.size() && !(words[next][0] >= '0' && words[next][0] <= '9')) {
        options.kind = nullptr;
        for (const Kind& kind : kKinds) {
            if (words[next] == kind.argument) {
                options.kind = &kind;
            }
        }
        if (options.kind == nullptr) {
            return false;
        }
        ++next;
    }
    int* counts[] = {&options.blocks, &options.framesPerBlock};
    for (int* count : counts) {
        if (next == words.size()) {
            return true;
        }
        char* end = nullptr;
        const long value = std::strtol(words[next].c_str(), &end, 10);
        if (*end != '\0' || value <= 0 || value > 100000) {
            return false;
        }
        *count = static_cast<int>(value);
        ++next;
    }
    return next == words.size();
}

struct Clock {
    double secondsPerTick;

    double Now() const {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return static_cast<double>(count.QuadPart) * secondsPerTick;
    }
};

// Seconds for one block. It ends once OpenGL has finished its work, so none of that is charged
// to the next block.
double TimeBlock(const Clock& clock, void (*frame)(), int frames) {
    const double start = clock.Now();
    for (int i = 0; i < frames; ++i) {
        frame();
    }
    glFinish();
    return clock.Now() - start;
}

std::string TextOf(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "(unknown)";
}

// Frames per second of each block of each kind, in the order they ran.
struct Measurement {
    std::vector<double> kindRates;
    std::vector<double> floorRates;
    double kindSeconds;
    double floorSeconds;
};

// False if the window went away meanwhile.
bool Measure(const Clock& clock, const Options& options, Measurement& result) {
    // Shader variants are compiled at their first draws: keep that out of the figures.
    for (void (*frame)() : {options.kind->frame, RunFloorFrame}) {
        TimeBlock(clock, frame, options.framesPerBlock);
        if (!DrainMessages()) {
            return false;
        }
    }
    result.kindSeconds = 0.0;
    result.floorSeconds = 0.0;
    for (int block = 0; block < options.blocks; ++block) {
        const bool kindFirst = block % 2 == 0;
        for (int half = 0; half < 2; ++half) {
            const bool isKind = (half == 0) == kindFirst;
            const double seconds = TimeBlock(
                clock, isKind ? options.kind->frame : RunFloorFrame, options.framesPerBlock);
            (isKind ? result.kindRates : result.floorRates)
                .push_back(options.framesPerBlock / seconds);
            (isKind ? result.kindSeconds : result.floorSeconds) += seconds;
            if (!DrainMessages()) {
                return false;
            }
        }
    }
    return true;
}

void Report(const Options& options, const Measurement& m) {
    const double frames = static_cast<double>(options.blocks) * options.framesPerBlock;
    const double kindRate = frames / m.kindSeconds;
    const double floorRate = frames / m.floorSeconds;
    std::vector<double> pairRatios;
    for (size_t i = 0; i < m.kindRates.size(); ++i) {
        pairRatios.push_back(m.kindRates[i] / m.floorRates[i]);
    }
    WriteBenchLine("blocks: " + std::to_string(options.blocks) + " of " +
                   std::to_string(options.framesPerBlock) + " frames of each kind, alternating");
    WriteBenchLine(std::string(options.kind->label) + ": " + FormatFixed(kindRate, 1) +
                   " frames/s (blocks " + FormatSpread(GetSpread(m.kindRates), 1) + ")");
    WriteBenchLine("clear and swap: " + FormatFixed(floorRate, 1) + " frames/s (blocks " +
                   FormatSpread(GetSpread(m.floorRates), 1) + ")");
    WriteBenchLine("ratio to the floor: " + FormatFixed(kindRate / floorRate, 3) +
                   " (block pairs " + FormatSpread(GetSpread(pairRatios), 3) + ")");
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int initialShowState) {
    Options options;
    if (!ReadOptions(commandLine, options)) {
        WriteBenchLine("failed: the arguments are [frame|step|scene] [blocks [frames per block]]");
        return 2;
    }
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) {
        WriteBenchLine("failed: no performance counter");
        return 2;
    }
    const Clock clock = {1.0 / static_cast<double>(frequency.QuadPart)};

    if (!OpenGameWindow(instance, initialShowState)) {
        return 2;
    }
    int exitCode = 2;
    if (!SetUpScene()) {
        WriteBenchLine("failed: the scene could not be set up: " + FirstDebugMessage());
    } else {
        WriteBenchLine("renderer: " + TextOf(GL_RENDERER));
        WriteBenchLine("OpenGL version: " + TextOf(GL_VERSION));
        Measurement measurement;
        if (Measure(clock, options, measurement)) {
            Report(options, measurement);
            exitCode = 0;
        } else {
            WriteBenchLine("failed: the window was closed during the run");
        }
        ReleaseScene();
    }
    CloseGameWindow(instance);
    return exitCode;
}
