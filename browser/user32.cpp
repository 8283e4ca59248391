// The page's own window calls: the one window (the page's canvas), the message queue fed by the
// page's events, message boxes as the page's dialogs, and the key table. The rest is the program
// side's (platform/program_user32.cpp).
#include <algorithm>

#include "browser/internal.h"

using namespace browser;

namespace {

WindowSystem& WindowState() {
    return Side().windowSystem;
}

// The page's events that arrived while the game was away become messages to its window.
void TakePageEvents() {
    uint32_t message = 0;
    uint32_t wParam = 0;
    int32_t lParam = 0;
    while (kelvo_page_next_event(&message, &wParam, &lParam) != 0) {
        if (const Window* window = PageWindow()) {
            PostToQueue(WindowState(), MakeMessage(window->handle, message, wParam, lParam));
        }
    }
}

}  // namespace

namespace browser {

Window* PageWindow() {
    auto& windows = WindowState().windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->alive) {
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace browser

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE instance, LPVOID) {
    const RECT outer = PlaceWindow(x, y, width, height, kDefaultWindowRect);
    const Window* record = AddWindow(
        WindowState(), className, instance, windowName, style, exStyle, outer, &Side().lastError);
    if (record == nullptr) {
        return nullptr;
    }
    const HWND window = record->handle;
    const bool visible = record->visible;
    // The title bar and the tab show the window's title and its class's icon.
    kelvo_page_set_title(windowName == nullptr ? "" : windowName);
    const HICON icon = FindWindowClass(WindowState(), className, instance)->copy.hIcon;
    if (icon != nullptr) {
        kelvo_page_set_icon(static_cast<int>(reinterpret_cast<uintptr_t>(icon) & 0xFFFF));
    }
    kelvo_page_set_client_size(outer.right - outer.left, outer.bottom - outer.top);
    if (StartWindow(WindowState(), kSideWindowCalls, window) == nullptr) {
        return nullptr;
    }
    if (visible) {
        kelvo_page_show(1);
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (FindLiveWindow(WindowState(), window) != nullptr) {
        kelvo_page_show(0);
    }
    return TearDownWindow(WindowState(), kSideWindowCalls, window, &Side().lastError);
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    const BOOL wasVisible = ShowLiveWindow(WindowState(), window, showCommand, &Side().lastError);
    if (FindLiveWindow(WindowState(), window) != nullptr) {
        kelvo_page_show(showCommand != 0 ? 1 : 0);
    }
    return wasVisible;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    if (!MoveLiveWindow(WindowState(), window, x, y, width, height, &Side().lastError)) {
        return FALSE;
    }
    kelvo_page_set_client_size(std::max(width, 0), std::max(height, 0));
    return TRUE;
}

// The page's own dialog, with Windows' default caption when there is none. Its modal loop as
// far as the page needs one: what is queued goes to its window before the dialog opens; the
// dialog covers the page, so no input for the window arrives while it is open.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!IsOwnerWindow(WindowState(), owner)) {
        SetSideError(kErrorInvalidWindowHandle);
        return 0;
    }
    TakePageEvents();
    if (RunModalLoop(WindowState(), kSideWindowCalls)) {
        return IDOK;
    }
    return kelvo_page_message_box(caption == nullptr ? "Error" : caption,
                                  text == nullptr ? "" : text, type);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
    TakePageEvents();
    return PeekQueue(WindowState(), msg, window, filterMin, filterMax, removeMessage,
                     &Side().lastError);
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    return static_cast<SHORT>(kelvo_page_key_state(virtualKey));
}
