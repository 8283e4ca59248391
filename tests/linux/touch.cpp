// A touch screen for the end-to-end tests of the native game, which Xvfb cannot give: preloaded
// into the game (LD_PRELOAD), it taps where a test asks, as SDL reports a finger, with
// SDL_FINGERDOWN and SDL_FINGERUP on the window the game made last, at a place given as parts of
// that window's width and height. The test writes "x y" lines to the pipe that KELVO_TOUCH_PIPE
// names (tests/e2e/test_box.py).
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr SDL_TouchID kTouchScreen = 0x70c4;
constexpr SDL_FingerID kFinger = 1;

std::atomic<Uint32> g_lastWindow{0};

void Tap(float x, float y) {
    SDL_Event event = {};
    event.tfinger.type = SDL_FINGERDOWN;
    event.tfinger.touchId = kTouchScreen;
    event.tfinger.fingerId = kFinger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.pressure = 1.0f;
    event.tfinger.windowID = g_lastWindow;
    SDL_PushEvent(&event);
    event.tfinger.type = SDL_FINGERUP;
    event.tfinger.pressure = 0.0f;
    SDL_PushEvent(&event);
}

// Each writer's lines in turn, for as long as the game runs.
void Listen(const std::string& path) {
    for (;;) {
        FILE* pipe = std::fopen(path.c_str(), "r");  // waits for a writer
        if (pipe == nullptr) {
            return;
        }
        float x = 0;
        float y = 0;
        while (std::fscanf(pipe, "%f %f", &x, &y) == 2) {
            Tap(x, y);
        }
        std::fclose(pipe);
    }
}

__attribute__((constructor)) void StartListening() {
    if (const char* path = std::getenv("KELVO_TOUCH_PIPE")) {
        std::thread(Listen, std::string(path)).detach();
    }
}

}  // namespace

// The game's own SDL_CreateWindow, noting the window it makes.
extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                        Uint32 flags) {
    using Create = SDL_Window* (*)(const char*, int, int, int, int, Uint32);
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "SDL_CreateWindow"));
    SDL_Window* window = create(title, x, y, w, h, flags);
    if (window != nullptr) {
        g_lastWindow = SDL_GetWindowID(window);
    }
    return window;
}
