// The game's frame rate in the real window with the real scene, against two references: the limit
// (the same OpenGL calls, key polls and timer read as a game frame, replayed with no game code
// between them) and a floor that only clears and swaps. Blocks of the three kinds alternate, so
// drift of the machine hits all alike.
// Usage: KelvoFrameRate.exe [kind] [blocks [frames per block]]; the figures go to the debugger
// output. The kind measured is the game's whole frame unless one of these is named, to see where
// a frame's time goes:
//   step   the frame timer and the game step, then the clear and the swap: no scene
//   scene  the clear, the scene with the ball where a run starts, and the swap: no game step
//   limit  the limit itself, which shows how far the method's own bias and noise reach
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/debug_output.h"
#include "app/frame_loop.h"
#include "app/frame_timer.h"
#include "bench/bench_report.h"
#include "bench/heap_count.h"
#include "bench/limit_frame.h"
#include "game/game.h"
#include "graphics/render_context.h"
#include "platform/platform.h"
#include "scene/scene.h"

#if !defined(_WIN32)
// Two OpenGL 1.1 calls that only the benchmark makes, which the platform's own declarations leave
// out: the system's OpenGL library's.
extern "C" void glFinish();
extern "C" const GLubyte* glGetString(GLenum name);
#define GL_RENDERER 0x1F01
#define GL_VERSION 0x1F02
#endif

namespace {

constexpr int kDefaultBlocks = 24;  // four times every order of the kinds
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
    {"limit", "the limit, timed as a kind", RunLimitFrame},
};

// Timed in every run beside the chosen kind, which is always first.
const Kind kReferences[] = {
    {"limit", "limit (the frame's calls, no game code)", RunLimitFrame},
    {"floor", "clear and swap", RunFloorFrame},
};
constexpr int kTimedKinds = 3;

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

// Frames per second of each block of each timed kind (the chosen kind, then the references), in
// the order the blocks ran, and the seconds each kind took in all; where the build counts them,
// the heap allocations of the program's own code in each kind's counted blocks and in the
// message draining between them.
struct Measurement {
    std::vector<double> rates[kTimedKinds];
    double seconds[kTimedKinds];
    long long allocations[kTimedKinds];
    long long drainAllocations;
    bool captured;  // false if the limit could not be recorded
};

constexpr int kOrderCount = 6;
const int kOrders[kOrderCount][kTimedKinds] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                               {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};

// False if the limit could not be recorded or the window went away meanwhile.
bool Measure(const Clock& clock, const Options& options, Measurement& result) {
    void (*frames[kTimedKinds])() = {options.kind->frame, kReferences[0].frame,
                                      kReferences[1].frame};
    // Shader variants are compiled at their first draws: keep that out of the figures. The limit
    // is recorded after the game's warm-up, so that it draws the ball where the counted game
    // frames do (with no input, below the picture by then), not where a run starts.
    result.captured = false;
    for (void (*frame)() : frames) {
        if (frame == kReferences[0].frame) {
            if (!CaptureLimitFrame()) {
                return false;
            }
            result.captured = true;
        }
        TimeBlock(clock, frame, options.framesPerBlock);
        if (!DrainMessages()) {
            return false;
        }
    }
    for (int kind = 0; kind < kTimedKinds; ++kind) {
        result.seconds[kind] = 0.0;
        result.allocations[kind] = 0;
        // Room for every block's rate at once: the run's own allocations do not grow with it.
        result.rates[kind].reserve(static_cast<size_t>(options.blocks));
    }
    result.drainAllocations = 0;
    for (int block = 0; block < options.blocks; ++block) {
        // The rounds go through every order of the three kinds, so that each kind runs in each
        // place and after each other kind equally often: a block can be slowed or sped by what
        // the block before it left behind (in the X server, in the caches).
        const int* order = kOrders[block % kOrderCount];
        for (int place = 0; place < kTimedKinds; ++place) {
            const int kind = order[place];
            const long long allocated = CountedAllocations();
            const double seconds = TimeBlock(clock, frames[kind], options.framesPerBlock);
            result.allocations[kind] += CountedAllocations() - allocated;
            result.rates[kind].push_back(options.framesPerBlock / seconds);
            result.seconds[kind] += seconds;
            const long long drainStart = CountedAllocations();
            const bool open = DrainMessages();
            result.drainAllocations += CountedAllocations() - drainStart;
            if (!open) {
                return false;
            }
        }
    }
    return true;
}

void Report(const Options& options, const Measurement& m) {
    const double frames = static_cast<double>(options.blocks) * options.framesPerBlock;
    const char* labels[kTimedKinds] = {options.kind->label, kReferences[0].label,
                                       kReferences[1].label};
    WriteBenchLine("blocks: " + std::to_string(options.blocks) + " of " +
                   std::to_string(options.framesPerBlock) + " frames of each kind, alternating");
    for (int kind = 0; kind < kTimedKinds; ++kind) {
        WriteBenchLine(std::string(labels[kind]) + ": " +
                       FormatFixed(frames / m.seconds[kind], 1) + " frames/s (blocks " +
                       FormatSpread(GetSpread(m.rates[kind]), 1) + ")");
    }
    for (int reference = 1; reference < kTimedKinds; ++reference) {
        std::vector<double> roundRatios;
        roundRatios.reserve(m.rates[0].size());
        for (size_t i = 0; i < m.rates[0].size(); ++i) {
            roundRatios.push_back(m.rates[0][i] / m.rates[reference][i]);
        }
        WriteBenchLine("ratio to the " + std::string(kReferences[reference - 1].argument) + ": " +
                       FormatFixed(m.seconds[reference] / m.seconds[0], 3) + " (rounds " +
                       FormatSpread(GetSpread(roundRatios), 3) + ")");
    }
    if (CountedAllocations() >= 0) {
        const char* names[kTimedKinds] = {options.kind->argument, kReferences[0].argument,
                                          kReferences[1].argument};
        std::string counts;
        for (int kind = 0; kind < kTimedKinds; ++kind) {
            counts += std::string(names[kind]) + " " + std::to_string(m.allocations[kind]) + ", ";
        }
        WriteBenchLine("heap allocations of the program's own code in the counted blocks: " +
                       counts + "draining messages between blocks " +
                       std::to_string(m.drainAllocations));
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int initialShowState) {
    Options options;
    if (!ReadOptions(commandLine, options)) {
        WriteBenchLine("failed: the arguments are [frame|step|scene|limit] [blocks [frames per block]]");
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
        } else if (measurement.captured) {
            WriteBenchLine("failed: the window was closed during the run");
        }
        ReleaseScene();
    }
    CloseGameWindow(instance);
    return exitCode;
}
