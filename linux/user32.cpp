// The desktop's own window calls: the game window as a desktop window (desktop.cpp), and the
// side's hooks for the desktop's input and SDL's message box. The rest, the message pump, the
// key table and the rules of a message box among it, is the program side's
// (platform/program_user32.cpp).
#include <cstdio>

#include "linux/internal.h"

using namespace native;

namespace {

WindowSystem& WindowState() {
    return Side().windowSystem;
}

bool IsDesktopWindow(HWND window) {
    return window != nullptr && window == TheDesktop().owner;
}

}  // namespace

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE instance, LPVOID) {
    const RECT outer = PlaceWindow(x, y, width, height, kDefaultWindowRect);
    Window* record = AddWindow(WindowState(), className, instance, windowName, style, exStyle,
                               outer, &Side().lastError);
    if (record == nullptr) {
        return nullptr;
    }
    const HWND window = record->handle;
    const bool visible = record->visible;
    if (!OpenDesktopWindow(window, windowName == nullptr ? "" : windowName,
                           outer.right - outer.left, outer.bottom - outer.top)) {
        // No desktop to show it on (no display): as if it had never been made. With no display
        // named the game has said so already, and SDL has nothing to add.
        const char* reason = SDL_GetError();
        if (reason != nullptr && reason[0] != '\0') {
            std::fprintf(stderr, "kelvo: no window on the desktop: %s\n", reason);
        }
        record->alive = false;
        SetSideError(kErrorNotSupported);
        return nullptr;
    }
    if (StartWindow(WindowState(), kSideWindowCalls, window) == nullptr) {
        return nullptr;
    }
    if (visible) {
        ShowDesktopWindow(true);
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    const BOOL destroyed = TearDownWindow(WindowState(), kSideWindowCalls, window,
                                          &Side().lastError);
    if (destroyed && IsDesktopWindow(window)) {
        CloseDesktopWindow();
    }
    return destroyed;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    const BOOL wasVisible = ShowLiveWindow(WindowState(), window, showCommand, &Side().lastError);
    if (IsDesktopWindow(window)) {
        ShowDesktopWindow(showCommand != 0);
    }
    return wasVisible;
}

// The desktop window takes the size; its place is the window manager's.
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    if (!MoveLiveWindow(WindowState(), window, x, y, width, height, &Side().lastError)) {
        return FALSE;
    }
    if (IsDesktopWindow(window)) {
        SizeDesktopWindow(width, height);
    }
    return TRUE;
}

namespace system_rules {

void TakeSideInput() {
    TakeDesktopEvents();
}

int ShowSideBox(HWND owner, const char* caption, const char* text, UINT type) {
    return ShowBox(owner, caption, text, type);
}

}  // namespace system_rules
