// The window system's rules, written once for every side of the platform: the class table
// (names without regard to case, atoms, a class per module, no unregistering while windows of
// it live), windows and their procedures, the message queue and PeekMessageA's scan,
// DefWindowProcA's answers, a message box's modal loop, and what a window's device context
// allows. A side keeps one WindowSystem, holds its own input, output and state around it, and
// hands in its own calls where a rule runs window procedures. A failure writes Windows' code to
// the side's last error. The game's sources never include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_rules.h"

namespace system_rules {

// A registered class: what RegisterClassExA was given, with its own copies of the strings.
struct WindowClass {
    WNDCLASSEXA copy;  // its string pointers cleared: the caller's need not outlive the call
    std::string name;  // "#n" for a class registered under the integer atom n
    std::string menuName;
    ATOM atom;
};

struct Window {
    HWND handle;
    std::string className;
    std::string title;
    DWORD style;
    DWORD exStyle;
    RECT outer;  // screen coordinates
    bool visible;
    bool alive;  // false once destroyed; the record stays, for tests to read
    ATOM classAtom;
    HINSTANCE classInstance;  // the module whose class it is
    WNDPROC procedure;
    HDC deviceContext;
    bool ownDeviceContext;   // the class has CS_OWNDC: the window's DC lives and dies with it
    int deviceContextTaken;  // GetDC calls not yet given back, for a shared DC
    int pixelFormat;         // 0 until SetPixelFormat
};

// The game thread's window state.
struct WindowSystem {
    std::vector<WindowClass> classes;
    std::vector<Window> windows;  // every window made, destroyed ones too
    uintptr_t nextWindow = 0x10010;
    // A vector, not a deque: its room, once grown, serves every later message, so a long game of
    // key presses allocates nothing more.
    std::vector<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
};

// What a side does where Windows runs code of its own: how it enters a window procedure (the
// double records each entry), and its DestroyWindow, which DefWindowProcA calls for WM_CLOSE.
struct WindowCalls {
    LRESULT (*enterProcedure)(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam);
    BOOL (*destroyWindow)(HWND window);
};

// ---- Classes ----

// RegisterClassExA: the class's atom, or 0. A name may be an integer atom (below 64 KB): one
// below 0xC000 names itself, a higher one must be a registered class's.
ATOM RegisterWindowClass(WindowSystem& system, const WNDCLASSEXA* windowClass, DWORD* lastError);
// The class a module registered under that name or atom; null if it registered none.
const WindowClass* FindWindowClass(const WindowSystem& system, LPCSTR name, HINSTANCE instance);
// A class of that name registered by any module, as tests look one up.
const WindowClass* FindWindowClassByName(const WindowSystem& system, const std::string& name);
// UnregisterClassA: refused while a window of the class lives.
BOOL UnregisterWindowClass(WindowSystem& system, LPCSTR name, HINSTANCE instance,
                           DWORD* lastError);

// ---- Windows ----

// Where CreateWindowExA puts a window: CW_USEDEFAULT as x takes the fallback's position, as
// width its size.
RECT PlaceWindow(int x, int y, int width, int height, const RECT& fallback);
// CreateWindowExA's new window, before its procedure has run: null for a class the module has
// not registered. The record may move once a procedure runs (it can create windows).
Window* AddWindow(WindowSystem& system, LPCSTR className, HINSTANCE instance, LPCSTR title,
                  DWORD style, DWORD exStyle, const RECT& outer, DWORD* lastError);
// CreateWindowExA's messages to it, WM_NCCREATE then WM_CREATE; a refusal of either destroys
// the window again. The window, or null.
HWND StartWindow(WindowSystem& system, const WindowCalls& calls, HWND window);
Window* FindLiveWindow(WindowSystem& system, HWND window);
const Window* FindLiveWindow(const WindowSystem& system, HWND window);
// DestroyWindow: WM_DESTROY, then WM_NCDESTROY; the window's device context goes with it.
BOOL TearDownWindow(WindowSystem& system, const WindowCalls& calls, HWND window,
                    DWORD* lastError);
// ShowWindow: whether the window was visible before.
BOOL ShowLiveWindow(WindowSystem& system, HWND window, int showCommand, DWORD* lastError);
BOOL MoveLiveWindow(WindowSystem& system, HWND window, int x, int y, int width, int height,
                    DWORD* lastError);
// The client area inside what the desktop draws around it (left, top, right, bottom widths).
RECT ClientRectOf(const Window& window, const RECT& frame);
// GetWindowRect (client false) and GetClientRect.
BOOL WindowRectOf(const WindowSystem& system, HWND window, bool client, const RECT& frame,
                  LPRECT rect, DWORD* lastError);
// A window procedure entered as the system does; 0 when the window is gone.
LRESULT CallWindowProcedure(WindowSystem& system, const WindowCalls& calls, HWND window,
                            UINT message, WPARAM wParam, LPARAM lParam);

// ---- The message queue ----

void PostToQueue(WindowSystem& system, const MSG& msg);
void PostQuit(WindowSystem& system, int exitCode);
// TranslateMessage: a key-down's character goes next in the queue.
BOOL TranslateToQueue(WindowSystem& system, const MSG& msg);
// PeekMessageA's scan: the first queued message for the window (any for null, those of no
// window for -1) in the range ((0, 0): every message); the others stay queued. PostQuitMessage's
// quit comes once no such message is queued, whatever the window and range.
BOOL PeekQueue(WindowSystem& system, MSG* msg, HWND window, UINT filterMin, UINT filterMax,
               UINT removeMessage, DWORD* lastError);
LRESULT DispatchToWindow(WindowSystem& system, const WindowCalls& calls, const MSG* msg,
                         DWORD* lastError);

// ---- DefWindowProcA ----

enum class DefaultAction {
    None,
    PostCloseCommand,  // Alt+F4: WM_SYSCOMMAND with SC_CLOSE, through the queue
    SendClose,         // SC_CLOSE: WM_CLOSE to the window's procedure, at once
    Destroy,           // WM_CLOSE: DestroyWindow
};
DefaultAction DefaultActionOf(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefaultWindowProcedure(WindowSystem& system, const WindowCalls& calls, HWND window,
                               UINT message, WPARAM wParam, LPARAM lParam);

// ---- MessageBoxA ----

// No owner, or a live window.
bool IsOwnerWindow(const WindowSystem& system, HWND owner);
// The box's modal loop: every queued message goes to its window, translated, until the queue
// is empty. True when WM_QUIT is then pending, which ends the box at once.
bool RunModalLoop(WindowSystem& system, const WindowCalls& calls);

// ---- Device contexts and pixel formats ----

Window* WindowOfDeviceContext(WindowSystem& system, HDC deviceContext);
// ChoosePixelFormat: `chosen`, the side's pick, for a window's device context and a well-formed
// request; 0 otherwise.
int ChoosePixelFormatFor(WindowSystem& system, HDC deviceContext,
                         const PIXELFORMATDESCRIPTOR* request, int chosen, DWORD* lastError);
// SetPixelFormat: only one of the formats offered (1 to `offered`), once per window (the same
// one again succeeds); a refused format leaves the last error alone, as the system does.
BOOL SetPixelFormatOf(WindowSystem& system, HDC deviceContext, int format, int offered,
                      DWORD* lastError);
// wglCreateContext's checks: a window's device context, with its pixel format set.
bool CanCreateContext(WindowSystem& system, HDC deviceContext, DWORD* lastError);

}  // namespace system_rules
