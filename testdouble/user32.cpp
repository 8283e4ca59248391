// Window classes, windows, the message queue, message boxes, key state and device contexts.
#include <algorithm>
#include <cctype>

#include "testdouble/internal.h"
#include "platform/system_rules.h"

using namespace fake;
using namespace fake::detail;

namespace {

std::string ClassKey(const char* name) {
    std::string key = name == nullptr ? "" : name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

WindowClassRecord* FindClass(const char* name, HINSTANCE instance) {
    if (name == nullptr || reinterpret_cast<uintptr_t>(name) < 0x10000) {
        return nullptr;
    }
    auto found = S().classes.find(ClassKey(name));
    if (found == S().classes.end() || found->second.copy.hInstance != instance) {
        return nullptr;
    }
    return &found->second;
}

std::string MessageName(UINT message) {
    switch (message) {
        case WM_CREATE: return "WM_CREATE";
        case WM_DESTROY: return "WM_DESTROY";
        case WM_CLOSE: return "WM_CLOSE";
        case WM_QUIT: return "WM_QUIT";
        case WM_NCCREATE: return "WM_NCCREATE";
        case WM_NCDESTROY: return "WM_NCDESTROY";
        case WM_KEYDOWN: return "WM_KEYDOWN";
        case WM_KEYUP: return "WM_KEYUP";
        case WM_CHAR: return "WM_CHAR";
        case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
        case WM_SYSKEYUP: return "WM_SYSKEYUP";
        case WM_SYSCHAR: return "WM_SYSCHAR";
        case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
        default: return std::to_string(message);
    }
}

// Enters a window procedure as the system does. The record may move while the procedure runs
// (it can create windows), so nothing of it is used afterwards.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) {
        return 0;
    }
    WNDPROC procedure = record->procedure;
    Begin("WindowProcedure", {Text(window), MessageName(message), Text(wParam), Text(lParam)});
    return procedure(window, message, wParam, lParam);
}

const HDC kScreenDeviceContext = Handle<HDC>(0x3FFFF);

RECT ClientRect(const WindowRecord& record) {
    const RECT& outer = record.info.outer;
    const RECT& frame = S().frame;
    RECT client = {0, 0, outer.right - outer.left - frame.left - frame.right,
                   outer.bottom - outer.top - frame.top - frame.bottom};
    client.right = std::max<LONG>(client.right, 0);
    client.bottom = std::max<LONG>(client.bottom, 0);
    return client;
}

using system_rules::kAltDown;
using system_rules::MakeMessage;

BOOL Translate(const MSG& msg) {
    MSG character;
    const BOOL translated = system_rules::TranslateKey(msg, &character);
    if (character.message != 0) {
        S().queue.push_front(character);
    }
    return translated;
}

// A message box's modal loop: every queued message goes to its window, translated, until the
// queue is empty. True when WM_QUIT is then pending, which ends the box.
bool RunModalLoop() {
    while (!S().queue.empty()) {
        const MSG msg = S().queue.front();
        S().queue.pop_front();
        Translate(msg);
        if (msg.hwnd != nullptr && FindWindow(msg.hwnd) != nullptr) {
            CallProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        }
    }
    return S().quitPosted;
}

}  // namespace

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    auto outcome = Begin("RegisterClassExA", Args(windowClass));
    return Run<ATOM>(outcome, [&]() -> ATOM {
        if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
            windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) {
            SetError(kErrorInvalidParameter);
            return 0;
        }
        const std::string key = ClassKey(windowClass->lpszClassName);
        if (S().classes.count(key) != 0) {
            SetError(kErrorClassAlreadyExists);
            return 0;
        }
        WindowClassRecord record;
        record.copy = *windowClass;
        record.name = windowClass->lpszClassName;
        record.menuName = windowClass->lpszMenuName == nullptr ? "" : windowClass->lpszMenuName;
        record.copy.lpszClassName = nullptr;  // the caller's string need not outlive the call
        record.copy.lpszMenuName = nullptr;
        record.atom = S().nextAtom++;
        S().classes[key] = record;
        return record.atom;
    });
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    auto outcome = Begin("UnregisterClassA", Args(className, instance));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        WindowClassRecord* record = FindClass(className, instance);
        if (record == nullptr) {
            SetError(kErrorClassDoesNotExist);
            return FALSE;
        }
        for (const WindowRecord& window : S().windows) {
            if (window.info.alive && ClassKey(window.info.className.c_str()) == ClassKey(className)) {
                SetError(kErrorClassHasWindows);
                return FALSE;
            }
        }
        S().classes.erase(ClassKey(className));
        return TRUE;
    });
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param) {
    auto outcome = Begin("CreateWindowExA", Args(exStyle, className, windowName, style, x, y, width,
                                                 height, parent, menu, instance, param));
    return Run<HWND>(outcome, [&]() -> HWND {
        WindowClassRecord* windowClass = FindClass(className, instance);
        if (windowClass == nullptr) {
            SetError(kErrorCannotFindWindowClass);
            return nullptr;
        }
        WindowRecord record;
        record.info.handle = Handle<HWND>(S().nextWindow++);
        record.info.className = windowClass->name;
        record.info.title = windowName == nullptr ? "" : windowName;
        record.info.style = style;
        record.info.exStyle = exStyle;
        const RECT& fallback = S().defaultWindowRect;
        const LONG left = x == CW_USEDEFAULT ? fallback.left : x;
        const LONG top = x == CW_USEDEFAULT ? fallback.top : y;
        const LONG w = width == CW_USEDEFAULT ? fallback.right - fallback.left : width;
        const LONG h = width == CW_USEDEFAULT ? fallback.bottom - fallback.top : height;
        record.info.outer = RECT{left, top, left + w, top + h};
        record.info.visible = (style & WS_VISIBLE) != 0;
        record.info.alive = true;
        record.procedure = windowClass->copy.lpfnWndProc;
        record.deviceContext = Handle<HDC>(0x30000 + (S().nextWindow & 0xFFFF));
        record.ownDeviceContext = (windowClass->copy.style & CS_OWNDC) != 0;
        record.deviceContextTaken = 0;
        record.pixelFormat = 0;
        const HWND window = record.info.handle;
        S().windows.push_back(record);

        if (CallProcedure(window, WM_NCCREATE, 0, 0) == 0 ||
            CallProcedure(window, WM_CREATE, 0, 0) == -1) {
            DestroyWindow(window);
            return nullptr;
        }
        return window;
    });
}

BOOL WINAPI DestroyWindow(HWND window) {
    auto outcome = Begin("DestroyWindow", Args(window));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        if (FindWindow(window) == nullptr) {
            SetError(kErrorInvalidWindowHandle);
            return FALSE;
        }
        CallProcedure(window, WM_DESTROY, 0, 0);
        CallProcedure(window, WM_NCDESTROY, 0, 0);
        if (WindowRecord* record = FindWindow(window)) {
            record->info.alive = false;
            record->info.visible = false;
            record->deviceContextTaken = 0;  // its device context goes with it
        }
        return TRUE;
    });
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    auto outcome = Begin("ShowWindow", Args(window, showCommand));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        WindowRecord* record = FindWindow(window);
        if (record == nullptr) {
            SetError(kErrorInvalidWindowHandle);
            return FALSE;
        }
        const BOOL wasVisible = record->info.visible ? TRUE : FALSE;
        record->info.visible = showCommand != 0;
        return wasVisible;
    });
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    auto outcome = Begin("MoveWindow", Args(window, x, y, width, height, repaint));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        WindowRecord* record = FindWindow(window);
        if (record == nullptr) {
            SetError(kErrorInvalidWindowHandle);
            return FALSE;
        }
        record->info.outer = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        return TRUE;
    });
}

// The two rectangle queries fail alike for a bad window or a missing rectangle.
static BOOL QueryRect(const std::optional<Outcome>& outcome, HWND window, LPRECT rect,
               RECT (*measure)(const WindowRecord&)) {
    return Run<BOOL>(outcome, [&]() -> BOOL {
        WindowRecord* record = FindWindow(window);
        if (record == nullptr) {
            SetError(kErrorInvalidWindowHandle);
            return FALSE;
        }
        if (rect == nullptr) {
            SetError(kErrorInvalidParameter);
            return FALSE;
        }
        *rect = measure(*record);
        return TRUE;
    });
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    return QueryRect(Begin("GetWindowRect", Args(window, rect)), window, rect,
                     [](const WindowRecord& record) { return record.info.outer; });
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    return QueryRect(Begin("GetClientRect", Args(window, rect)), window, rect, ClientRect);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    auto outcome = Begin("LoadIconA", Args(instance, iconName));
    return Run<HICON>(outcome, [&]() {
        return Handle<HICON>(0x50000 + reinterpret_cast<uintptr_t>(iconName));
    });
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    auto outcome = Begin("LoadCursorA", Args(instance, cursorName));
    return Run<HCURSOR>(outcome, [&]() {
        return Handle<HCURSOR>(0x60000 + reinterpret_cast<uintptr_t>(cursorName));
    });
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto outcome = Begin("DefWindowProcA", {Text(window), MessageName(message), Text(wParam),
                                            Text(lParam)});
    return Run<LRESULT>(outcome, [&]() -> LRESULT {
        switch (message) {
            case WM_NCCREATE:
                return TRUE;
            case WM_SYSKEYDOWN:
                // Alt+F4 asks the window to close, through the queue.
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
    });
}

void WINAPI PostQuitMessage(int exitCode) {
    auto outcome = Begin("PostQuitMessage", Args(exitCode));
    Run<void>(outcome, [&]() {
        S().quitPosted = true;
        S().quitCode = exitCode;
    });
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    auto outcome = Begin("MessageBoxA", Args(owner, text, caption, type));
    if (owner != nullptr && FindWindow(owner) == nullptr && !(outcome && outcome->result)) {
        ApplyErrors(outcome, S().pendingGlError);
        SetError(kErrorInvalidWindowHandle);
        return 0;
    }
    MessageBoxInfo info{owner, text == nullptr ? "" : text, caption != nullptr,
                        caption == nullptr ? "" : caption, type, false};
    const size_t index = S().messageBoxes.size();
    S().messageBoxes.push_back(info);
    // The box's modal loop: window procedures run here, and a pending quit ends it.
    bool endedByQuit = RunModalLoop();
    if (!endedByQuit && S().messageBoxHook) {
        auto hook = S().messageBoxHook;
        hook(info);
        endedByQuit = RunModalLoop();
    }
    if (endedByQuit) {
        S().messageBoxes[index].endedByQuit = true;
        ApplyErrors(outcome, S().pendingGlError);
        return IDOK;
    }
    return Run<int>(outcome, [&]() { return (type & 0xF) == MB_YESNO ? IDNO : IDOK; });
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
    auto outcome = Begin("PeekMessageA", Args(msg, window, filterMin, filterMax, removeMessage));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        State& s = S();
        const int peekCall = s.callCounts["PeekMessageA"];
        if (s.peekHook) {
            auto hook = s.peekHook;
            hook(peekCall);
        }
        for (auto it = s.scheduled.begin(); it != s.scheduled.end();) {
            if (it->peekCall <= peekCall) {
                s.queue.push_back(it->message);
                it = s.scheduled.erase(it);
            } else {
                ++it;
            }
        }
        const bool remove = (removeMessage & PM_REMOVE) != 0;
        // The range (0, 0) takes every message; any other takes only the messages from filterMin
        // to filterMax, and a range with filterMin above filterMax none. The others stay queued.
        const bool everyMessage = filterMin == 0 && filterMax == 0;
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (everyMessage || (it->message >= filterMin && it->message <= filterMax)) {
                *msg = *it;
                if (remove) {
                    s.queue.erase(it);
                }
                return TRUE;
            }
        }
        // The quit of PostQuitMessage comes only once no message in the range is queued, and
        // whatever the range (a WM_QUIT posted as an ordinary message is filtered like any other).
        if (s.quitPosted) {
            *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
            if (remove) {
                s.quitPosted = false;
            }
            return TRUE;
        }
        return FALSE;
    });
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    auto outcome = Begin("TranslateMessage", {msg == nullptr ? "null" : MessageName(msg->message)});
    return Run<BOOL>(outcome, [&]() -> BOOL { return msg == nullptr ? FALSE : Translate(*msg); });
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    auto outcome = Begin("DispatchMessageA",
                         {msg == nullptr ? "null" : MessageName(msg->message),
                          msg == nullptr ? "null" : Text(msg->hwnd),
                          msg == nullptr ? "null" : Text(msg->wParam)});
    return Run<LRESULT>(outcome, [&]() -> LRESULT {
        if (msg == nullptr || msg->hwnd == nullptr) {
            return 0;  // thread messages such as WM_QUIT have no procedure to go to
        }
        if (FindWindow(msg->hwnd) == nullptr) {
            SetError(kErrorInvalidWindowHandle);
            return 0;
        }
        return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    });
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    auto outcome = Begin("GetAsyncKeyState", Args(virtualKey));
    return Run<SHORT>(outcome, [&]() -> SHORT {
        auto found = S().keyScripts.find(virtualKey);
        if (found == S().keyScripts.end() || found->second.perFrame.empty()) {
            return 0;
        }
        KeyScript& script = found->second;
        const size_t element =
            std::min(static_cast<size_t>(S().framesSwapped), script.perFrame.size() - 1);
        SHORT state = script.perFrame[element];
        // "Pressed since the last query" is told once.
        if ((state & 1) != 0) {
            if (script.pressReported == element) {
                state = static_cast<SHORT>(state & ~1);
            }
            script.pressReported = element;
        }
        return state;
    });
}

HDC WINAPI GetDC(HWND window) {
    auto outcome = Begin("GetDC", Args(window));
    return Run<HDC>(outcome, [&]() -> HDC {
        if (window == nullptr) {
            ++S().screenDeviceContextTaken;
            return kScreenDeviceContext;
        }
        WindowRecord* record = FindWindow(window);
        if (record == nullptr) {
            return nullptr;
        }
        if (!record->ownDeviceContext) {
            ++record->deviceContextTaken;
        }
        return record->deviceContext;
    });
}

int WINAPI ReleaseDC(HWND window, HDC deviceContext) {
    auto outcome = Begin("ReleaseDC", Args(window, deviceContext));
    // Which window the caller names makes no difference: the device context decides. A
    // window's own one is never taken, so giving it back always succeeds while the window lives.
    return Run<int>(outcome, [&]() -> int {
        int* taken = deviceContext == kScreenDeviceContext ? &S().screenDeviceContextTaken
                                                            : nullptr;
        for (WindowRecord& record : S().windows) {
            if (record.info.alive && record.deviceContext == deviceContext) {
                if (record.ownDeviceContext) {
                    return 1;
                }
                taken = &record.deviceContextTaken;
            }
        }
        if (deviceContext == nullptr || taken == nullptr || *taken == 0) {
            return 0;
        }
        --*taken;
        return 1;
    });
}

// ---- Test-facing operations ----

namespace fake {

void SetWindowFrame(RECT frame) {
    S().frame = frame;
}

void SetDefaultWindowRect(RECT outer) {
    S().defaultWindowRect = outer;
}

std::vector<WindowInfo> Windows() {
    std::vector<WindowInfo> windows;
    for (const WindowRecord& record : S().windows) {
        windows.push_back(record.info);
    }
    return windows;
}

const WindowInfo* FindWindowInfo(HWND window) {
    for (const WindowRecord& record : S().windows) {
        if (record.info.handle == window) {
            return &record.info;
        }
    }
    return nullptr;
}

RECT ClientRectOf(HWND window) {
    for (const WindowRecord& record : S().windows) {
        if (record.info.handle == window) {
            return ClientRect(record);
        }
    }
    return RECT{0, 0, 0, 0};
}

bool IsClassRegistered(const std::string& className) {
    return S().classes.count(ClassKey(className.c_str())) != 0;
}

const WNDCLASSEXA* RegisteredClass(const std::string& className) {
    auto found = S().classes.find(ClassKey(className.c_str()));
    return found == S().classes.end() ? nullptr : &found->second.copy;
}

void ScheduleMessage(int peekCall, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    S().scheduled.push_back(ScheduledMessage{peekCall, MakeMessage(window, message, wParam, lParam)});
}

void SetPeekHook(std::function<void(int peekCall)> hook) {
    S().peekHook = std::move(hook);
}

void PostTestMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    S().queue.push_back(MakeMessage(window, message, wParam, lParam));
}

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProcedure(window, message, wParam, lParam);
}

std::vector<MSG> PendingMessages() {
    std::vector<MSG> messages(S().queue.begin(), S().queue.end());
    if (S().quitPosted) {
        messages.push_back(MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(S().quitCode), 0));
    }
    return messages;
}

const std::vector<MessageBoxInfo>& MessageBoxes() {
    return S().messageBoxes;
}

void SetMessageBoxHook(std::function<void(const MessageBoxInfo&)> hook) {
    S().messageBoxHook = std::move(hook);
}

void ScriptKeyState(int virtualKey, std::vector<SHORT> perFrame) {
    S().keyScripts[virtualKey] = KeyScript{std::move(perFrame)};
}

int FramesSwapped() {
    return S().framesSwapped;
}

int HeldDeviceContexts() {
    int taken = S().screenDeviceContextTaken;
    for (const WindowRecord& record : S().windows) {
        taken += record.deviceContextTaken;
    }
    return taken;
}

}  // namespace fake
