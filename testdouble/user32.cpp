// Window classes, windows, the message queue, message boxes, key state and device contexts.
#include <algorithm>

#include "testdouble/internal.h"

using namespace fake;
using namespace fake::detail;

namespace {

// Gives the text that the log entries show for a message. A message without a case here appears as
// its decimal number, so WM_PAINT (0x000F) is logged as "15". Adding a case therefore changes the
// logged text that tests compare with.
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

// Every entry into a window procedure is a call of the log's own.
LRESULT EnterProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    // The log entry is written before the procedure runs, so calls that the procedure makes are
    // logged after it. The value Begin returns is not used: the procedure's own result goes back
    // to the caller.
    Begin("WindowProcedure", {Text(window), MessageName(message), Text(wParam), Text(lParam)});
    return procedure(window, message, wParam, lParam);
}

// The double's side of the window rules.
const system_rules::WindowCalls kWindowCalls = {EnterProcedure, DestroyWindow};

// GetDC(nullptr) hands out this value and ReleaseDC recognises it by comparison. It must differ
// from every window's device context, because ReleaseDC lets a matching window override the
// screen's count.
const HDC kScreenDeviceContext = Handle<HDC>(0x3FFFF);

// The Windows entry points and the test-facing functions work on this one object inside the shared
// state, so a message from PostTestMessage is there for the next PeekMessageA.
system_rules::WindowSystem& WindowState() {
    return S().windowSystem;
}

}  // namespace

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    // The entry points share this order: Begin logs the call first, then Run gets the outcome
    // together with the rule as a lambda. Calls made from inside the rule, such as window
    // procedures, are thus logged after the call that caused them.
    auto outcome = Begin("RegisterClassExA", Args(windowClass));
    return Run<ATOM>(outcome, [&]() {
        // The rule gets the address of the shared last error, so it can write its error code there
        // itself.
        return system_rules::RegisterWindowClass(WindowState(), windowClass, &S().lastError);
    });
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    auto outcome = Begin("UnregisterClassA", Args(className, instance));
    return Run<BOOL>(outcome, [&]() {
        return system_rules::UnregisterWindowClass(WindowState(), className, instance,
                                                   &S().lastError);
    });
}

// Works in two steps: AddWindow makes the record, then StartWindow brings the window to life by
// its handle. The values of parent, menu and param go to the log but are not passed to either
// step.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param) {
    auto outcome = Begin("CreateWindowExA", Args(exStyle, className, windowName, style, x, y, width,
                                                 height, parent, menu, instance, param));
    return Run<HWND>(outcome, [&]() -> HWND {
        const RECT outer = system_rules::PlaceWindow(x, y, width, height, S().defaultWindowRect);
        const system_rules::Window* window = system_rules::AddWindow(
            WindowState(), className, instance, windowName, style, exStyle, outer, &S().lastError);
        // When AddWindow refuses, the caller gets null and StartWindow is not reached.
        if (window == nullptr) {
            return nullptr;
        }
        // Passes the handle on, not the record's pointer. StartWindow can run window procedures
        // through kWindowCalls, and these may create or destroy windows, so don't use the pointer
        // after this call.
        return system_rules::StartWindow(WindowState(), kWindowCalls, window->handle);
    });
}

// This function is also the second entry of kWindowCalls. A destruction that the rules start
// through that table is logged just like one the program asks for.
BOOL WINAPI DestroyWindow(HWND window) {
    auto outcome = Begin("DestroyWindow", Args(window));
    return Run<BOOL>(outcome, [&]() {
        return system_rules::TearDownWindow(WindowState(), kWindowCalls, window, &S().lastError);
    });
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    auto outcome = Begin("ShowWindow", Args(window, showCommand));
    return Run<BOOL>(outcome, [&]() {
        return system_rules::ShowLiveWindow(WindowState(), window, showCommand, &S().lastError);
    });
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    auto outcome = Begin("MoveWindow", Args(window, x, y, width, height, repaint));
    return Run<BOOL>(outcome, [&]() {
        return system_rules::MoveLiveWindow(WindowState(), window, x, y, width, height,
                                            &S().lastError);
    });
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    auto outcome = Begin("GetWindowRect", Args(window, rect));
    return Run<BOOL>(outcome, [&]() {
        // The flag false asks for the outer rectangle; GetClientRect uses the same rule with true
        // for the client area.
        return system_rules::WindowRectOf(WindowState(), window, false, S().frame, rect,
                                          &S().lastError);
    });
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
    auto outcome = Begin("GetClientRect", Args(window, rect));
    return Run<BOOL>(outcome, [&]() {
        return system_rules::WindowRectOf(WindowState(), window, true, S().frame, rect,
                                          &S().lastError);
    });
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    auto outcome = Begin("LoadIconA", Args(instance, iconName));
    return Run<HICON>(outcome, [&]() {
        // The handle is computed from the pointer value of the name, and the instance plays no
        // part. For a predefined icon that value is a small number: IDI_APPLICATION (0x7F00) gives
        // 0x57F00. For a real string the handle depends on the string's address.
        return Handle<HICON>(0x50000 + reinterpret_cast<uintptr_t>(iconName));
    });
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    auto outcome = Begin("LoadCursorA", Args(instance, cursorName));
    return Run<HCURSOR>(outcome, [&]() {
        // Same scheme as LoadIconA with another base, so an icon and a cursor with the same number
        // get different handles: IDC_ARROW (0x7F00) gives 0x67F00.
        return Handle<HCURSOR>(0x60000 + reinterpret_cast<uintptr_t>(cursorName));
    });
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto outcome = Begin("DefWindowProcA", {Text(window), MessageName(message), Text(wParam),
                                            Text(lParam)});
    return Run<LRESULT>(outcome, [&]() {
        return system_rules::DefaultWindowProcedure(WindowState(), kWindowCalls, window, message,
                                                    wParam, lParam);
    });
}

void WINAPI PostQuitMessage(int exitCode) {
    auto outcome = Begin("PostQuitMessage", Args(exitCode));
    // The quit is held as a flag and a code beside the queue, not as a queued message, which is
    // why PendingMessages adds WM_QUIT itself.
    Run<void>(outcome, [&]() { system_rules::PostQuit(WindowState(), exitCode); });
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    auto outcome = Begin("MessageBoxA", Args(owner, text, caption, type));
    // An owner that is not acceptable makes the call fail, unless the outcome carries a result of
    // its own. A box that fails here is not recorded in MessageBoxes().
    if (!system_rules::IsOwnerWindow(WindowState(), owner) && !(outcome && outcome->result)) {
        // The outcome's errors are applied first, so the invalid-handle code is written last and
        // is the one that stays.
        ApplyErrors(outcome, S().pendingGlError);
        SetError(kErrorInvalidWindowHandle);
        return 0;
    }
    // A null caption and an empty one both give "" as text; the separate flag keeps them apart. A
    // null text becomes "" with no such flag.
    MessageBoxInfo info{owner, text == nullptr ? "" : text, caption != nullptr,
                        caption == nullptr ? "" : caption, type, false};
    // The box is recorded before its loop runs, so hooks and window procedures already see it. The
    // index is kept instead of a reference because they may open another box, and push_back can
    // move the elements. With a nested box at 1, the outer one is still found at 0.
    const size_t index = S().messageBoxes.size();
    S().messageBoxes.push_back(info);
    // The box's modal loop: window procedures run here, and a pending quit ends it.
    bool endedByQuit = system_rules::RunModalLoop(WindowState(), kWindowCalls);
    if (!endedByQuit && S().messageBoxHook) {
        // Calls a copy, so a hook that replaces itself through SetMessageBoxHook does not destroy
        // the function that is running.
        auto hook = S().messageBoxHook;
        hook(info);
        // The hook may have posted messages or a quit, so the loop runs again to handle them
        // before the box closes.
        endedByQuit = system_rules::RunModalLoop(WindowState(), kWindowCalls);
    }
    // This path returns IDOK without going through Run, so the outcome's errors have to be applied
    // here.
    if (endedByQuit) {
        S().messageBoxes[index].endedByQuit = true;
        ApplyErrors(outcome, S().pendingGlError);
        return IDOK;
    }
    // The low four bits choose the set of buttons and the rest hold icon and other flags. MB_YESNO
    // | MB_ICONQUESTION is 0x24, which masks to 4 (MB_YESNO) and answers IDNO.
    return Run<int>(outcome, [&]() { return (type & 0xF) == MB_YESNO ? IDNO : IDOK; });
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
    auto outcome = Begin("PeekMessageA", Args(msg, window, filterMin, filterMax, removeMessage));
    return Run<BOOL>(outcome, [&]() {
        State& s = S();
        // Read once before the hook runs, so a hook that calls PeekMessageA itself does not shift
        // the number used for this call.
        const int peekCall = s.callCounts["PeekMessageA"];
        // The hook runs before the schedule is searched, so a message it schedules for the current
        // call is still delivered in this call.
        if (s.peekHook) {
            auto hook = s.peekHook;
            hook(peekCall);
        }
        for (auto it = s.scheduled.begin(); it != s.scheduled.end();) {
            // The test is "due or overdue": a message scheduled for call 3 when call 5 is already
            // running is posted at call 5 and not lost. Messages due together enter the queue in
            // the order they were scheduled.
            if (it->peekCall <= peekCall) {
                system_rules::PostToQueue(WindowState(), it->message);
                it = s.scheduled.erase(it);
            } else {
                ++it;
            }
        }
        return system_rules::PeekQueue(WindowState(), msg, window, filterMin, filterMax,
                                       removeMessage, &s.lastError);
    });
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    auto outcome = Begin("TranslateMessage", {msg == nullptr ? "null" : MessageName(msg->message)});
    return Run<BOOL>(outcome, [&]() -> BOOL {
        // The rule takes the message by reference, so null has to be turned away here.
        return msg == nullptr ? FALSE : system_rules::TranslateToQueue(WindowState(), *msg);
    });
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    // The log arguments read through msg and need their own null checks; the rule below gets the
    // pointer as it is, null included.
    auto outcome = Begin("DispatchMessageA",
                         {msg == nullptr ? "null" : MessageName(msg->message),
                          msg == nullptr ? "null" : Text(msg->hwnd),
                          msg == nullptr ? "null" : Text(msg->wParam)});
    return Run<LRESULT>(outcome, [&]() {
        return system_rules::DispatchToWindow(WindowState(), kWindowCalls, msg, &S().lastError);
    });
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    auto outcome = Begin("GetAsyncKeyState", Args(virtualKey));
    return Run<SHORT>(outcome, [&]() -> SHORT {
        auto found = S().keyScripts.find(virtualKey);
        // A key without a script reads as up. The check for an empty script also keeps size() - 1
        // below from wrapping round to a huge index.
        if (found == S().keyScripts.end() || found->second.perFrame.empty()) {
            return 0;
        }
        KeyScript& script = found->second;
        // The script has one element per swapped frame and its last element holds from then on:
        // with 3 elements and 7 frames swapped, min(7, 2) picks element 2.
        const size_t element =
            std::min(static_cast<size_t>(S().framesSwapped), script.perFrame.size() - 1);
        SHORT state = script.perFrame[element];
        // "Pressed since the last query" is told once.
        if ((state & 1) != 0) {
            // Repeated queries on the same element lose the low bit but keep the "down" bit. As
            // the last element stays in use, a press there is reported once, however many frames
            // follow.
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
        system_rules::Window* record = system_rules::FindLiveWindow(WindowState(), window);
        // A handle without a live window gives null, and no error is set here.
        if (record == nullptr) {
            return nullptr;
        }
        // A window's own device context is not counted, so it needs no release and does not show
        // up in HeldDeviceContexts.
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
        // From here on, taken points to the count that this device context belongs to; it stays
        // null for a value that is neither the screen's nor a window's.
        int* taken = deviceContext == kScreenDeviceContext ? &S().screenDeviceContextTaken
                                                            : nullptr;
        if (system_rules::Window* record =
                system_rules::WindowOfDeviceContext(WindowState(), deviceContext)) {
            if (record->ownDeviceContext) {
                return 1;
            }
            taken = &record->deviceContextTaken;
        }
        // Refusing at zero keeps the count from going negative: after one GetDC, the first
        // ReleaseDC returns 1 and a second returns 0.
        if (deviceContext == nullptr || taken == nullptr || *taken == 0) {
            return 0;
        }
        --*taken;
        return 1;
    });
}

// ---- Test-facing operations ----

namespace fake {

// The frame is read at each rectangle query and not stored per window, so a change also affects
// windows that already exist.
void SetWindowFrame(RECT frame) {
    S().frame = frame;
}

// Read only when a window is created; existing windows keep their place.
void SetDefaultWindowRect(RECT outer) {
    S().defaultWindowRect = outer;
}

std::vector<WindowInfo> Windows() {
    return S().windowSystem.windows;
}

// Finds the record by handle alone, without asking whether the window still lives. The pointer
// leads into the live list, so don't keep it across calls that add or remove windows.
const WindowInfo* FindWindowInfo(HWND window) {
    for (const WindowInfo& record : S().windowSystem.windows) {
        if (record.handle == window) {
            return &record;
        }
    }
    return nullptr;
}

// Works without a log entry, unlike GetClientRect. An unknown handle gives an all-zero rectangle,
// which looks the same as an empty client area.
RECT ClientRectOf(HWND window) {
    const WindowInfo* record = FindWindowInfo(window);
    return record == nullptr ? RECT{0, 0, 0, 0} : system_rules::ClientRectOf(*record, S().frame);
}

bool IsClassRegistered(const std::string& className) {
    return RegisteredClass(className) != nullptr;
}

// The result points at the copy held in the class's record, so it should not be kept once the
// class may be unregistered.
const WNDCLASSEXA* RegisteredClass(const std::string& className) {
    const system_rules::WindowClass* found =
        system_rules::FindWindowClassByName(S().windowSystem, className);
    return found == nullptr ? nullptr : &found->copy;
}

// The message waits outside the queue until PeekMessageA reaches the given call number, so
// PendingMessages does not show it before then.
void ScheduleMessage(int peekCall, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    S().scheduled.push_back(
        ScheduledMessage{peekCall, system_rules::MakeMessage(window, message, wParam, lParam)});
}

void SetPeekHook(std::function<void(int peekCall)> hook) {
    S().peekHook = std::move(hook);
}

void PostTestMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    system_rules::PostToQueue(S().windowSystem,
                              system_rules::MakeMessage(window, message, wParam, lParam));
}

// Bypasses the queue: the window procedure runs before this returns. Going through kWindowCalls
// gives it a log entry like any other.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return system_rules::CallWindowProcedure(S().windowSystem, kWindowCalls, window,
                                             message, wParam, lParam);
}

std::vector<MSG> PendingMessages() {
    const system_rules::WindowSystem& windows = S().windowSystem;
    std::vector<MSG> messages = windows.queue;
    // A pending quit is listed last, after the queued messages.
    if (windows.quitPosted) {
        messages.push_back(system_rules::MakeMessage(
            nullptr, WM_QUIT, static_cast<WPARAM>(windows.quitCode), 0));
    }
    return messages;
}

// Refers to the live list, which grows when another box opens; copy what must outlast that.
const std::vector<MessageBoxInfo>& MessageBoxes() {
    return S().messageBoxes;
}

void SetMessageBoxHook(std::function<void(const MessageBoxInfo&)> hook) {
    S().messageBoxHook = std::move(hook);
}

void ScriptKeyState(int virtualKey, std::vector<SHORT> perFrame) {
    // Replaces the whole record, so the memory of an already reported press starts afresh too.
    S().keyScripts[virtualKey] = KeyScript{std::move(perFrame)};
}

int FramesSwapped() {
    return S().framesSwapped;
}

// Sums the screen's count and those of the listed windows; 0 means that each counted GetDC has
// been matched by a release.
int HeldDeviceContexts() {
    int taken = S().screenDeviceContextTaken;
    for (const WindowInfo& record : S().windowSystem.windows) {
        taken += record.deviceContextTaken;
    }
    return taken;
}

}  // namespace fake
