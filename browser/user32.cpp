// Window classes, the one window (the page's canvas), the message queue fed by the page's
// events, message boxes as the page's dialogs, the key table and device contexts.
#include <algorithm>

#include "browser/internal.h"

using namespace browser;

namespace {

// The window's frame is the page's: the canvas is the whole window, so the client area is the
// window's own size, at the page's origin until moved.
const RECT kDefaultWindowRect = {0, 0, 640, 480};
const RECT kNoFrame = {0, 0, 0, 0};

system_rules::WindowSystem& WindowState() {
    return S().windowSystem;
}

LRESULT EnterProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    return procedure(window, message, wParam, lParam);
}

// The layer's side of the window rules: procedures are entered directly.
const system_rules::WindowCalls kWindowCalls = {EnterProcedure, DestroyWindow};

// The page's events that arrived while the game was away become messages to its window.
void TakePageEvents() {
    uint32_t message = 0;
    uint32_t wParam = 0;
    int32_t lParam = 0;
    while (kelvo_page_next_event(&message, &wParam, &lParam) != 0) {
        if (const system_rules::Window* window = PageWindow()) {
            system_rules::PostToQueue(WindowState(), system_rules::MakeMessage(
                                                         window->handle, message, wParam, lParam));
        }
    }
}

}  // namespace

namespace browser {

system_rules::Window* PageWindow() {
    auto& windows = WindowState().windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->alive) {
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace browser

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    return system_rules::RegisterWindowClass(WindowState(), windowClass, &S().lastError);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    return system_rules::UnregisterWindowClass(WindowState(), className, instance, &S().lastError);
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE instance, LPVOID) {
    const RECT outer = system_rules::PlaceWindow(x, y, width, height, kDefaultWindowRect);
    const system_rules::Window* record = system_rules::AddWindow(
        WindowState(), className, instance, windowName, style, exStyle, outer, &S().lastError);
    if (record == nullptr) {
        return nullptr;
    }
    const HWND window = record->handle;
    const bool visible = record->visible;
    // The title bar and the tab show the window's title and its class's icon.
    kelvo_page_set_title(windowName == nullptr ? "" : windowName);
    const HICON icon =
        system_rules::FindWindowClass(WindowState(), className, instance)->copy.hIcon;
    if (icon != nullptr) {
        kelvo_page_set_icon(static_cast<int>(reinterpret_cast<uintptr_t>(icon) & 0xFFFF));
    }
    kelvo_page_set_client_size(outer.right - outer.left, outer.bottom - outer.top);
    if (system_rules::StartWindow(WindowState(), kWindowCalls, window) == nullptr) {
        return nullptr;
    }
    if (visible) {
        kelvo_page_show(1);
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (system_rules::FindLiveWindow(WindowState(), window) != nullptr) {
        kelvo_page_show(0);
    }
    return system_rules::TearDownWindow(WindowState(), kWindowCalls, window, &S().lastError);
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    const BOOL wasVisible =
        system_rules::ShowLiveWindow(WindowState(), window, showCommand, &S().lastError);
    if (system_rules::FindLiveWindow(WindowState(), window) != nullptr) {
        kelvo_page_show(showCommand != 0 ? 1 : 0);
    }
    return wasVisible;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    if (!system_rules::MoveLiveWindow(WindowState(), window, x, y, width, height,
                                      &S().lastError)) {
        return FALSE;
    }
    kelvo_page_set_client_size(std::max(width, 0), std::max(height, 0));
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    return system_rules::WindowRectOf(WindowState(), window, false, kNoFrame, rect,
                                      &S().lastError);
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    return system_rules::WindowRectOf(WindowState(), window, true, kNoFrame, rect,
                                      &S().lastError);
}

// The page carries the game's two icon groups (its favicon); any other resource is missing.
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR iconName) {
    const uintptr_t resource = reinterpret_cast<uintptr_t>(iconName);
    if (!system_rules::IsIntegerResource(iconName) || (resource != 107 && resource != 108)) {
        SetError(kErrorResourceNameNotFound);
        return nullptr;
    }
    return Handle<HICON>(0x50000 + resource);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR cursorName) {
    return Handle<HCURSOR>(0x60000 + (reinterpret_cast<uintptr_t>(cursorName) & 0xFFFF));
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return system_rules::DefaultWindowProcedure(WindowState(), kWindowCalls, window, message,
                                                wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    system_rules::PostQuit(WindowState(), exitCode);
}

// The page's own dialog, with Windows' default caption when there is none. Its modal loop as
// far as the page needs one: what is queued goes to its window before the dialog opens; the
// dialog covers the page, so no input for the window arrives while it is open.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!system_rules::IsOwnerWindow(WindowState(), owner)) {
        SetError(kErrorInvalidWindowHandle);
        return 0;
    }
    TakePageEvents();
    if (system_rules::RunModalLoop(WindowState(), kWindowCalls)) {
        return IDOK;
    }
    return kelvo_page_message_box(caption == nullptr ? "Error" : caption,
                                  text == nullptr ? "" : text, type);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
    TakePageEvents();
    return system_rules::PeekQueue(WindowState(), msg, window, filterMin, filterMax, removeMessage,
                                   &S().lastError);
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    return msg == nullptr ? FALSE : system_rules::TranslateToQueue(WindowState(), *msg);
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    return system_rules::DispatchToWindow(WindowState(), kWindowCalls, msg, &S().lastError);
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    return static_cast<SHORT>(kelvo_page_key_state(virtualKey));
}

HDC WINAPI GetDC(HWND window) {
    const system_rules::Window* record = system_rules::FindLiveWindow(WindowState(), window);
    return record == nullptr ? nullptr : record->deviceContext;
}

int WINAPI ReleaseDC(HWND, HDC deviceContext) {
    return system_rules::WindowOfDeviceContext(WindowState(), deviceContext) != nullptr ? 1 : 0;
}
