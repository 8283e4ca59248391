// What the sides that run the game as a program (the browser's page, the Linux desktop) keep and
// do alike, written once: the state record of the system calls, and those calls that are the
// rules alone (program_user32.cpp, program_kernel32.cpp, program_wgl.cpp), with the key table,
// the controllers, the pace of frames and the game's clock. A side defines the few hooks below,
// and the calls that meet its own input and output: making, showing, sizing and destroying the
// window, its input, its message box, the clock, the debugger output, swaps and OpenGL itself.
// (The test double keeps its own versions of these calls: it records and scripts them.) The
// game's sources never include this.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/controllers.h"
#include "platform/frame_pace.h"
#include "platform/kernel_rules.h"
#include "platform/key_table.h"
#include "platform/platform.h"
#include "platform/window_rules.h"

namespace system_rules {

struct ProgramSide {
    DWORD lastError = 0;
    // Classes, windows and the queue as the system keeps them.
    WindowSystem windowSystem;
    LocalMemory localMemory;
    OpenGlLibrary openGlLibrary;
    std::map<uintptr_t, int> files;  // CreateFileA's handles, to descriptors
    uintptr_t nextFile = 0x20010;
    std::vector<uintptr_t> renderingContexts;
    HGLRC currentContext = nullptr;
    // The player's input and time.
    KeyTable keys;
    player_rules::ControllerMapping controllers;
    player_rules::FrameSchedule frames;
    player_rules::PausedClock clock;
};

// Where a window with no place of its own goes until the game sizes it (CW_USEDEFAULT): the
// desktop's window manager or the page places the window itself.
constexpr RECT kDefaultWindowRect = {0, 0, 640, 480};

// ---- Written once (program_side.cpp) ----
// The side's state, one for the process.
ProgramSide& Side();

// ---- Written once (program_user32.cpp) ----
// Window procedures entered directly, and the side's own DestroyWindow.
extern const WindowCalls kSideWindowCalls;

// ---- Defined by each side ----
// The side's input that came since it was last taken: messages for the window in the queue
// (PostToQueue), keys in the key table.
void TakeSideInput();
// The side's own message box, which holds the program until it is answered: the answer (IDOK,
// IDYES, IDNO, ...), or 0 when no box could be shown.
int ShowSideBox(HWND owner, const char* caption, const char* text, UINT type);
// A new rendering context on the window of `deviceContext`, made by the side's OpenGL: its
// number (1 or more), or 0 with the last error set.
int CreateSideContext(HDC deviceContext);
// Makes the side's context current (0: none current) on the window of `deviceContext`.
void MakeSideContextCurrent(HDC deviceContext, int context);
void DeleteSideContext(int context);
// The address of an OpenGL function newer than 1.1, as the side's driver gives it; null for one
// it does not have.
PROC SideDriverFunction(const char* name);

inline void SetSideError(DWORD code) {
    Side().lastError = code;
}

template <typename T>
T SideHandle(uintptr_t value) {
    return reinterpret_cast<T>(value);
}

}  // namespace system_rules
