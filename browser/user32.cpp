// The page's own window calls: the one window (the page's canvas) and its fit on the page, and
// message boxes as the page's dialogs. The rest is the program side's (platform/
// program_user32.cpp, program_input.cpp); the page's input is input.cpp's.
#include <algorithm>

#include "browser/internal.h"
#include "platform/screen_fit.h"

using namespace browser;

namespace {

WindowSystem& WindowState() {
    return Side().windowSystem;
}

CanvasPixels& Canvas() {
    static CanvasPixels canvas = {0, 0};
    return canvas;
}

void SetCanvas(int width, int height) {
    Canvas() = CanvasPixels{std::max(width, 0), std::max(height, 0)};
    kelvo_page_set_canvas(Canvas().width, Canvas().height);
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

CanvasPixels CanvasSize() {
    return Canvas();
}

void LayOutPage() {
    int width = 0;
    int height = 0;
    if (kelvo_page_room(&width, &height) == 0) {
        return;
    }
    const player_rules::FitRect fit = player_rules::FitFourByThree(width, height);
    // A room too small for any picture still gets the smallest one.
    SetCanvas(std::max(fit.width, 4), std::max(fit.height, 3));
}

}  // namespace browser

namespace system_rules {

// The page's own dialog, modal over the game; while it waits, the window follows the page's room.
int ShowSideBox(HWND, const char* caption, const char* text, UINT type) {
    kelvo_page_open_box(caption, text, type);
    int answer = 0;
    while ((answer = kelvo_page_wait_box()) == 0) {
        LayOutPage();
    }
    return answer;
}

}  // namespace system_rules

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
    // Shown at its client area's size until the page lays it out.
    SetCanvas(outer.right - outer.left, outer.bottom - outer.top);
    if (StartWindow(WindowState(), kSideWindowCalls, window) == nullptr) {
        return nullptr;
    }
    if (visible) {
        kelvo_page_show(1);
        LayOutPage();
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (FindLiveWindow(WindowState(), window) != nullptr) {
        kelvo_page_show(0);
        Side().keys.ForgetAll();  // nothing listens to the page any more
    }
    return TearDownWindow(WindowState(), kSideWindowCalls, window, &Side().lastError);
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    const BOOL wasVisible = ShowLiveWindow(WindowState(), window, showCommand, &Side().lastError);
    if (FindLiveWindow(WindowState(), window) != nullptr) {
        kelvo_page_show(showCommand != 0 ? 1 : 0);
        LayOutPage();
    }
    return wasVisible;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    if (!MoveLiveWindow(WindowState(), window, x, y, width, height, &Side().lastError)) {
        return FALSE;
    }
    kelvo_page_set_client_size(std::max(width, 0), std::max(height, 0));
    LayOutPage();
    return TRUE;
}
