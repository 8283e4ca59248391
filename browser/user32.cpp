// Window classes, the one window (the page's canvas), the message queue fed by the page's
// events, message boxes as the page's dialogs, the key table and device contexts.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "browser/internal.h"
#include "platform/system_rules.h"

using namespace browser;

namespace {

// The window's frame is the page's: the canvas is the whole window, so the client area is the
// window's own size, at the page's origin until moved.
const RECT kDefaultWindowRect = {0, 0, 640, 480};

std::string ClassKey(const char* name) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// An integer resource or atom rather than a name: Windows' 64 KB rule.
bool IsIntegerResource(const char* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

WindowClass* FindClass(const char* name, HINSTANCE instance) {
    if (name == nullptr || IsIntegerResource(name)) {
        return nullptr;
    }
    auto found = S().classes.find(ClassKey(name));
    if (found == S().classes.end() || found->second.instance != instance) {
        return nullptr;
    }
    return &found->second;
}

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* record = FindWindow(window);
    if (record == nullptr) {
        return 0;
    }
    return record->procedure(window, message, wParam, lParam);
}

using system_rules::kAltDown;
using system_rules::MakeMessage;

BOOL Translate(const MSG& msg) {
    MSG character;
    const BOOL translated = system_rules::TranslateKey(msg, &character);
    if (character.message != 0) {
        S().queue.insert(S().queue.begin(), character);
    }
    return translated;
}

// The page's events that arrived while the game was away become messages to its window.
void TakePageEvents() {
    uint32_t message = 0;
    uint32_t wParam = 0;
    int32_t lParam = 0;
    while (kelvo_page_next_event(&message, &wParam, &lParam) != 0) {
        if (Window* window = PageWindow()) {
            S().queue.push_back(MakeMessage(window->handle, message, wParam, lParam));
        }
    }
}

// A message box's modal loop as far as the page needs one: what is queued goes to its window
// before the dialog opens; a quit that is then pending ends the box at once. The dialog covers
// the page, so no input for the window arrives while it is open.
bool RunModalLoop() {
    TakePageEvents();
    while (!S().queue.empty()) {
        const MSG msg = S().queue.front();
        S().queue.erase(S().queue.begin());
        Translate(msg);
        if (msg.hwnd != nullptr && FindWindow(msg.hwnd) != nullptr) {
            CallProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        }
    }
    return S().quitPosted;
}

}  // namespace

namespace browser {

Window* FindWindow(HWND window) {
    for (Window& record : S().windows) {
        if (record.alive && record.handle == window) {
            return &record;
        }
    }
    return nullptr;
}

Window* PageWindow() {
    for (auto it = S().windows.rbegin(); it != S().windows.rend(); ++it) {
        if (it->alive) {
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace browser

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        IsIntegerResource(windowClass->lpszClassName)) {
        SetError(kErrorInvalidParameter);
        return 0;
    }
    const std::string key = ClassKey(windowClass->lpszClassName);
    if (S().classes.count(key) != 0) {
        SetError(kErrorClassAlreadyExists);
        return 0;
    }
    S().classes[key] = WindowClass{windowClass->lpszClassName, windowClass->lpfnWndProc,
                                   windowClass->hInstance, windowClass->style, windowClass->hIcon};
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    const WindowClass* record = FindClass(className, instance);
    if (record == nullptr) {
        SetError(kErrorClassDoesNotExist);
        return FALSE;
    }
    const std::string key = ClassKey(className);
    for (const Window& window : S().windows) {
        if (window.alive && ClassKey(window.className.c_str()) == key) {
            SetError(kErrorClassHasWindows);
            return FALSE;
        }
    }
    S().classes.erase(key);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND, HMENU, HINSTANCE instance, LPVOID) {
    const WindowClass* windowClass = FindClass(className, instance);
    if (windowClass == nullptr) {
        SetError(kErrorCannotFindWindowClass);
        return nullptr;
    }
    Window record;
    record.handle = Handle<HWND>(S().nextWindow++);
    record.procedure = windowClass->procedure;
    record.deviceContext = Handle<HDC>(0x30000 + (S().nextWindow & 0xFFFF));
    const RECT& fallback = kDefaultWindowRect;
    const LONG left = x == CW_USEDEFAULT ? fallback.left : x;
    const LONG top = x == CW_USEDEFAULT ? fallback.top : y;
    const LONG w = width == CW_USEDEFAULT ? fallback.right - fallback.left : width;
    const LONG h = width == CW_USEDEFAULT ? fallback.bottom - fallback.top : height;
    record.outer = RECT{left, top, left + w, top + h};
    record.alive = true;
    record.visible = (style & WS_VISIBLE) != 0;
    record.pixelFormat = 0;
    record.className = windowClass->name;
    const HWND window = record.handle;
    // The title bar and the tab show the window's title and its class's icon.
    kelvo_page_set_title(windowName == nullptr ? "" : windowName);
    if (windowClass->icon != nullptr) {
        kelvo_page_set_icon(static_cast<int>(reinterpret_cast<uintptr_t>(windowClass->icon) & 0xFFFF));
    }
    kelvo_page_set_client_size(w, h);
    S().windows.push_back(record);
    // Room for a burst of input up front, so that play allocates nothing once it has begun.
    S().queue.reserve(64);

    if (CallProcedure(window, WM_NCCREATE, 0, 0) == 0 ||
        CallProcedure(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (record.visible) {
        kelvo_page_show(1);
    }
    return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
    if (FindWindow(window) == nullptr) {
        SetError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    kelvo_page_show(0);
    CallProcedure(window, WM_DESTROY, 0, 0);
    CallProcedure(window, WM_NCDESTROY, 0, 0);
    if (Window* record = FindWindow(window)) {
        record->alive = false;
    }
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    Window* record = FindWindow(window);
    if (record == nullptr) {
        SetError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    const BOOL wasVisible = record->visible ? TRUE : FALSE;
    record->visible = showCommand != 0;
    kelvo_page_show(record->visible ? 1 : 0);
    return wasVisible;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    Window* record = FindWindow(window);
    if (record == nullptr) {
        SetError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    record->outer = RECT{x, y, x + width, y + height};
    kelvo_page_set_client_size(width, height);
    return TRUE;
}

// The two rectangle queries fail alike for a bad window or a missing rectangle.
static BOOL QueryRect(HWND window, LPRECT rect, bool client) {
    const Window* record = FindWindow(window);
    if (record == nullptr) {
        SetError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    if (rect == nullptr) {
        SetError(kErrorInvalidParameter);
        return FALSE;
    }
    const RECT& outer = record->outer;
    *rect = client ? RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top} : outer;
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    return QueryRect(window, rect, false);
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    return QueryRect(window, rect, true);
}

// The page carries the game's two icon groups (its favicon); any other resource is missing.
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR iconName) {
    const uintptr_t resource = reinterpret_cast<uintptr_t>(iconName);
    if (!IsIntegerResource(iconName) || (resource != 107 && resource != 108)) {
        SetError(kErrorResourceNameNotFound);
        return nullptr;
    }
    return Handle<HICON>(0x50000 + resource);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR cursorName) {
    return Handle<HCURSOR>(0x60000 + (reinterpret_cast<uintptr_t>(cursorName) & 0xFFFF));
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (lParam & kAltDown) != 0) {
                S().queue.push_back(MakeMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0));
            }
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                CallProcedure(window, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            return 0;
    }
}

void WINAPI PostQuitMessage(int exitCode) {
    S().quitPosted = true;
    S().quitCode = exitCode;
}

// The page's own dialog, with Windows' default caption when there is none.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (owner != nullptr && FindWindow(owner) == nullptr) {
        SetError(kErrorInvalidWindowHandle);
        return 0;
    }
    if (RunModalLoop()) {
        return IDOK;
    }
    return kelvo_page_message_box(caption == nullptr ? "Error" : caption,
                                  text == nullptr ? "" : text, type);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
    TakePageEvents();
    State& s = S();
    const bool remove = (removeMessage & PM_REMOVE) != 0;
    const bool everyMessage = filterMin == 0 && filterMax == 0;
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if ((window == nullptr || it->hwnd == window) &&
            (everyMessage || (it->message >= filterMin && it->message <= filterMax))) {
            *msg = *it;
            if (remove) {
                s.queue.erase(it);
            }
            return TRUE;
        }
    }
    if (s.quitPosted) {
        *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
        if (remove) {
            s.quitPosted = false;
        }
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    return msg == nullptr ? FALSE : Translate(*msg);
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;
    }
    if (FindWindow(msg->hwnd) == nullptr) {
        SetError(kErrorInvalidWindowHandle);
        return 0;
    }
    return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    return static_cast<SHORT>(kelvo_page_key_state(virtualKey));
}

HDC WINAPI GetDC(HWND window) {
    const Window* record = FindWindow(window);
    return record == nullptr ? nullptr : record->deviceContext;
}

int WINAPI ReleaseDC(HWND, HDC deviceContext) {
    for (const Window& record : S().windows) {
        if (record.alive && record.deviceContext == deviceContext) {
            return 1;
        }
    }
    return 0;
}
