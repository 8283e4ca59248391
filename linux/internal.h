// What the Linux side's modules share: the program side's state record (platform/
// program_side.h), and the desktop (desktop.cpp), which SDL gives: the game window's desktop
// window, its input, message boxes and OpenGL contexts.
#pragma once

#define SDL_MAIN_HANDLED  // the program's main is its own (main.cpp)
#include <SDL.h>

#include <cstdint>

#include "platform/program_side.h"
#include "platform/screen_fit.h"

namespace native {

using namespace system_rules;  // the side's state (Side()) and Windows' error codes

// The desktop's state: SDL, once started, and the game window's desktop window. (The key table
// is the program side's: Side().keys.)
struct Desktop {
    bool started = false;
    SDL_Window* window = nullptr;
    HWND owner = nullptr;  // the window it shows
    SDL_GLContext contexts[8] = {};  // by the side's context number; 0 is none
    bool toldRenderer = false;
    bool unavailable = false;  // no display, or SDL's video would not start: not asked again
    // The game window's client area as the game sized it, and the desktop's scale for it.
    int clientWidth = 0;
    int clientHeight = 0;
    double scale = 1.0;
    bool fullScreenAtStart = false;
    bool shownOnce = false;
    bool fitPending = false;  // shown, but not yet fitted inside the window manager's borders
    // Per context: the rectangle its viewport covers (OpenGL's own on its first use: the whole
    // drawable then), once known.
    player_rules::FitRect viewports[8] = {};
    bool viewportKnown[8] = {};
    int currentContext = 0;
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
// The game sizes its window's client area: the desktop window takes that size times the
// desktop's scale, inside the usable desktop, exactly 4:3.
void SizeDesktopWindow(int width, int height);
// Borderless full screen on the window's display, or the window again at its size (F11,
// Alt+Enter). Full screen asked for at the start (main.cpp) comes when the window is first shown.
void ToggleFullScreen();
void SetFullScreenAtStart(bool fullScreen);
// The X desktop's scale (Xft.dpi / 96, at least 1); 1 elsewhere (desktop_scale.cpp).
double X11DesktopScale(SDL_Window* window);
// A context is made current on the window: OpenGL sets its viewport to the drawable the first
// time; where the drawable is not the game's size, it is set on the 4:3 fit then.
void NoteCurrentContext(int context);
// After a present: the current context's viewport on the centred 4:3 rectangle of the drawable,
// set (through the driver's glViewport) only when that is not what it covers already.
void CoverDrawable();
// A place in the desktop window (SDL's units) as the game's client area's units.
void ToClientPlace(int x, int y, int* clientX, int* clientY);
// The desktop's input since the last call: window messages for the game window in the queue,
// and the key table.
void TakeDesktopEvents();
// Whether the desktop window is shown: not minimised or hidden (true with none yet).
bool IsDesktopWindowShown();
// ---- Game pads (pads.cpp) ----
// SDL's game controllers, and the pads plugged in already; the game plays on without them.
void StartPads();
// Opens the pads plugged in and closes those gone (on SDL's device events).
void FindPads();
// Once a frame: the pads' buttons and sticks into the key table, through the shared mapping.
void PollPads();
// While the game waits for the desktop's events (minimised), the pads' events are set aside, so
// that SDL's wait sleeps; afterwards the pads are looked for again.
void SetPadEventsAside(bool aside);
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
