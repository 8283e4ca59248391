// The desktop's own window calls: the game window as a desktop window (desktop.cpp), the message
// queue fed by the desktop's input, message boxes as SDL's, and the key table. The rest is the
// program side's (platform/program_user32.cpp).
#include <cstdio>

#include "linux/internal.h"

using namespace native;

namespace {

// Where a window with no place of its own goes until the game sizes it: the window manager
// places the desktop window itself.
const RECT kDefaultWindowRect = {0, 0, 640, 480};

WindowSystem& WindowState() {
    return Side().windowSystem;
}

void Post(const MSG& msg) {
    PostToQueue(WindowState(), msg);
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
        // No desktop to show it on (no display): as if it had never been made.
        std::fprintf(stderr, "kelvo: no window on the desktop: %s\n", SDL_GetError());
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

// SDL's box, with Windows' default caption when there is none. Its modal loop as far as the
// desktop needs one: what is queued goes to its window before the box opens; the box holds the
// program until it is answered, as Windows' does.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!IsOwnerWindow(WindowState(), owner)) {
        SetSideError(kErrorInvalidWindowHandle);
        return 0;
    }
    TakeDesktopEvents(Post);
    if (RunModalLoop(WindowState(), kSideWindowCalls)) {
        return IDOK;
    }
    return ShowBox(owner, caption == nullptr ? "Error" : caption, text == nullptr ? "" : text,
                   type);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
    TakeDesktopEvents(Post);
    return PeekQueue(WindowState(), msg, window, filterMin, filterMax, removeMessage,
                     &Side().lastError);
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    TakeDesktopEvents(Post);
    return KeyState(virtualKey);
}
