// What the Linux side's modules share: the program side's state record (platform/
// program_side.h), and the desktop (desktop.cpp), which SDL gives: the game window's desktop
// window, its input, message boxes and OpenGL contexts.
#pragma once

#define SDL_MAIN_HANDLED  // the program's main is its own (main.cpp)
#include <SDL.h>

#include <cstdint>

#include "platform/program_side.h"

namespace native {

using namespace system_rules;  // the side's state (Side()) and Windows' error codes

// The desktop's state: SDL, once started, and the game window's desktop window.
struct Desktop {
    bool started = false;
    SDL_Window* window = nullptr;
    HWND owner = nullptr;  // the window it shows
    // Per virtual key: down, and pressed since GetAsyncKeyState last asked.
    bool down[256] = {};
    bool pressed[256] = {};
    SDL_GLContext contexts[8] = {};  // by the side's context number; 0 is none
    bool toldRenderer = false;
};
Desktop& TheDesktop();

// SDL's video, with the one pixel format the side offers; false when there is no desktop.
// It stays up until the process ends: closing the display tears the OpenGL driver down, and a
// driver may still be finishing work on threads of its own then (zink crashed at the game's
// exit so); the process's end takes the connection and the driver's threads in their order.
bool StartDesktop();
// The desktop window for the game window `window`: hidden, with the title and the game's icon.
bool OpenDesktopWindow(HWND window, const char* title, int width, int height);
void CloseDesktopWindow();
void ShowDesktopWindow(bool visible);
void SizeDesktopWindow(int width, int height);
// The desktop's input since the last call, as window messages for the game window.
void TakeDesktopEvents(void (*post)(const MSG& msg));
// Whether the desktop window is shown: not minimised or hidden (true with none yet).
bool IsDesktopWindowShown();
// GetAsyncKeyState's answer for the key.
SHORT KeyState(int virtualKey);
// A message box: its answer (IDOK, IDYES, IDNO), or 0 when none could be shown.
int ShowBox(HWND owner, const char* caption, const char* text, UINT type);

// ---- The pace of frames and the game's clock (pace.cpp) ----
// KELVO_UNPACED=1: frames as fast as the driver takes them, and a clock that counts every gap.
bool IsUnpaced();
// Before a present: waits for the next tick of the 60 Hz schedule.
void AwaitFrameTick();
// After a present: while the window is minimised or hidden, waits for the desktop's events
// (using no time of the processor) until it is shown again or a message is queued for the game.
void AwaitShown();
// QueryPerformanceCounter's reading: SDL's counter, less the time the game was not shown.
int64_t GameClock();
// The window is shown, or minimised or hidden: the game's clock runs, or stands still.
void SetGameShown(bool shown);

}  // namespace native
