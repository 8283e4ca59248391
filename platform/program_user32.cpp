// The window system's calls that are the rules alone, for the sides that run the game as a
// program: classes, rectangles, resources, the default procedure, the quit message, translating
// and dispatching, device contexts. A side's window has no frame of the system's: the desktop's
// window manager or the page draws the caption, so the client area is the whole window. (The
// calls that take the side's input are in program_input.cpp.)
#include "platform/program_side.h"

using namespace system_rules;

namespace {

const RECT kNoFrame = {0, 0, 0, 0};

WindowSystem& Windows() {
    return Side().windowSystem;
}

LRESULT EnterProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    return procedure(window, message, wParam, lParam);
}

}  // namespace

namespace system_rules {

// Procedures are entered directly; DestroyWindow is the side's own.
const WindowCalls kSideWindowCalls = {EnterProcedure, DestroyWindow};

}  // namespace system_rules

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    return RegisterWindowClass(Windows(), windowClass, &Side().lastError);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    return UnregisterWindowClass(Windows(), className, instance, &Side().lastError);
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    return WindowRectOf(Windows(), window, false, kNoFrame, rect, &Side().lastError);
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    return WindowRectOf(Windows(), window, true, kNoFrame, rect, &Side().lastError);
}

// The program carries the game's two icon groups; any other resource is missing.
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR iconName) {
    const uintptr_t resource = reinterpret_cast<uintptr_t>(iconName);
    if (!IsIntegerResource(iconName) || (resource != 107 && resource != 108)) {
        SetSideError(kErrorResourceNameNotFound);
        return nullptr;
    }
    return SideHandle<HICON>(0x50000 + resource);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR cursorName) {
    return SideHandle<HCURSOR>(0x60000 + (reinterpret_cast<uintptr_t>(cursorName) & 0xFFFF));
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultWindowProcedure(Windows(), kSideWindowCalls, window, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    PostQuit(Windows(), exitCode);
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    return msg == nullptr ? FALSE : TranslateToQueue(Windows(), *msg);
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    return DispatchToWindow(Windows(), kSideWindowCalls, msg, &Side().lastError);
}

HDC WINAPI GetDC(HWND window) {
    const Window* record = FindLiveWindow(Windows(), window);
    return record == nullptr ? nullptr : record->deviceContext;
}

int WINAPI ReleaseDC(HWND, HDC deviceContext) {
    return WindowOfDeviceContext(Windows(), deviceContext) != nullptr ? 1 : 0;
}

