// What the sides that run the game as a program (the browser's page, the Linux desktop) keep and
// do alike, written once: the state record of the system calls, and those calls that are the
// rules alone (program_user32.cpp, program_kernel32.cpp, program_wgl.cpp). A side defines its
// record's accessor and the few hooks below, and the calls that meet its own input and output:
// making, showing, sizing and destroying the window, the message pump, message boxes, the key
// table, the clock, the debugger output, swaps and OpenGL itself. (The test double keeps its own
// versions of these calls: it records and scripts them.) The game's sources never include this.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/kernel_rules.h"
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
};

// ---- Written once (program_side.cpp) ----
// The side's state, one for the process.
ProgramSide& Side();

// ---- Written once (program_user32.cpp) ----
// Window procedures entered directly, and the side's own DestroyWindow.
extern const WindowCalls kSideWindowCalls;

// ---- Defined by each side ----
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
