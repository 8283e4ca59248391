// The window system's rules (window_rules.h), compiled into each side of the platform.
#include "platform/window_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace system_rules {

namespace {

// String atoms are numbered from here; integer atoms lie below.
constexpr ATOM kFirstStringAtom = 0xC000;

// Compares byte by byte in lower case. `b` must not be null.
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // Both must end together, or "Main" would match "MainWindow".
    return i == a.size() && b[i] == '\0';
}

// The integer atom that `name` stands for: the pointer's value below 64 KB, or a "#n" string
// with n below the string atoms; 0 for a string name.
ATOM IntegerAtomOf(LPCSTR name) {
    // A null name also counts as an integer here and gives 0, so name[0] below is never read
    // through null.
    if (IsIntegerResource(name)) {
        return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    }
    // The first digit is checked by hand because strtoul also takes spaces and signs: "#-1" and "#
    // 5" stay string names.
    if (name[0] != '#' || name[1] < '0' || name[1] > '9') {
        return 0;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(name + 1, &end, 10);
    // "#32770" gives 32770. "#12ab" stops at the "a" and "#49152" reaches the string atoms, so
    // both are string names.
    return *end == '\0' && value < kFirstStringAtom ? static_cast<ATOM>(value) : 0;
}

// The atom a class of this name has, whichever module registered it; 0 if none has.
ATOM AtomOfName(const WindowSystem& system, LPCSTR name) {
    // An integer at or above 0xC000 comes back without a look at the table, so a caller must still
    // check that some class holds it.
    if (const ATOM integer = IntegerAtomOf(name)) {
        return integer;
    }
    for (const WindowClass& windowClass : system.classes) {
        if (SameName(windowClass.name, name)) {
            return windowClass.atom;
        }
    }
    return 0;
}

// The lowest string atom no class holds: an atom goes when its last class does.
ATOM FreeStringAtom(const WindowSystem& system) {
    ATOM atom = kFirstStringAtom;
    // The table is in order of registration, not of atoms, so it is searched anew for each
    // candidate: with 0xC000 and 0xC002 held, the result is 0xC001.
    while (std::any_of(system.classes.begin(), system.classes.end(),
                       [atom](const WindowClass& c) { return c.atom == atom; })) {
        ++atom;
    }
    return atom;
}

// Where the module's class of that atom stands in the table; the table's size if it has none.
size_t IndexOfClass(const WindowSystem& system, ATOM atom, HINSTANCE instance) {
    size_t i = 0;
    // Atom 0 means "no such name" and matches nothing, so callers can pass on AtomOfName's result
    // unchecked.
    while (i < system.classes.size() &&
           !(atom != 0 && system.classes[i].atom == atom &&
             system.classes[i].copy.hInstance == instance)) {
        ++i;
    }
    return i;
}

}  // namespace

ATOM RegisterWindowClass(WindowSystem& system, const WNDCLASSEXA* windowClass,
                         DWORD* lastError) {
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) {
        *lastError = kErrorInvalidParameter;
        return 0;
    }
    const LPCSTR name = windowClass->lpszClassName;
    // Looked up across all modules, so that a name another module has registered keeps its atom
    // here.
    ATOM atom = AtomOfName(system, name);
    std::string className;
    if (IsIntegerResource(name) && atom >= kFirstStringAtom) {
        // Only an atom that some class's name holds.
        const auto named = std::find_if(system.classes.begin(), system.classes.end(),
                                        [atom](const WindowClass& c) { return c.atom == atom; });
        if (named == system.classes.end()) {
            *lastError = kErrorInvalidHandle;
            return 0;
        }
        // The class is stored under the string the atom stands for, so it can be found later by
        // that name as well as by the atom.
        className = named->name;
    } else if (IntegerAtomOf(name) != 0) {
        // Built from the number rather than copied, so the pointer value 5, "#5" and "#005" are
        // all stored as "#5".
        className = "#" + std::to_string(atom);
    } else {
        className = name;
        atom = atom != 0 ? atom : FreeStringAtom(system);
    }
    // A duplicate needs both the atom and the module to match: two modules may each have a class
    // of one name, and these share the atom.
    if (IndexOfClass(system, atom, windowClass->hInstance) < system.classes.size()) {
        *lastError = kErrorClassAlreadyExists;
        return 0;
    }
    WindowClass record;
    record.copy = *windowClass;
    // The caller's strings may be gone after this call. Read the class's name and menu name from
    // the record's own strings, never through `copy`.
    record.copy.lpszClassName = nullptr;
    record.copy.lpszMenuName = nullptr;
    record.name = className;
    // A null menu name passes this test too, so no std::string is ever built from null.
    record.menuName = IsIntegerResource(windowClass->lpszMenuName) ? ""
                                                                   : windowClass->lpszMenuName;
    record.atom = atom;
    system.classes.push_back(record);
    return atom;
}

const WindowClass* FindWindowClass(const WindowSystem& system, LPCSTR name,
                                   HINSTANCE instance) {
    if (name == nullptr) {
        return nullptr;
    }
    const size_t found = IndexOfClass(system, AtomOfName(system, name), instance);
    // This points into the class vector, so registering or unregistering any class can make it
    // stale.
    return found < system.classes.size() ? &system.classes[found] : nullptr;
}

// Compares plain text only, so an atom must be given in its "#n" form. Where several modules share
// the name, the one registered first is returned.
const WindowClass* FindWindowClassByName(const WindowSystem& system, const std::string& name) {
    for (const WindowClass& windowClass : system.classes) {
        if (SameName(windowClass.name, name.c_str())) {
            return &windowClass;
        }
    }
    return nullptr;
}

BOOL UnregisterWindowClass(WindowSystem& system, LPCSTR name, HINSTANCE instance,
                           DWORD* lastError) {
    const WindowClass* found = FindWindowClass(system, name, instance);
    if (found == nullptr) {
        *lastError = kErrorClassDoesNotExist;
        return FALSE;
    }
    for (const Window& window : system.windows) {
        // Destroyed windows stay in the table, hence the test of `alive`. The module is compared
        // as well, because another module's windows can carry the same atom without belonging to
        // this class.
        if (window.alive && window.classAtom == found->atom && window.classInstance == instance) {
            *lastError = kErrorClassHasWindows;
            return FALSE;
        }
    }
    // Windows keep their own copies of what they need from the class, so the remaining records,
    // which move down here, can be shifted freely.
    system.classes.erase(system.classes.begin() + (found - system.classes.data()));
    return TRUE;
}

// ---- Windows ----

RECT PlaceWindow(int x, int y, int width, int height, const RECT& fallback) {
    const LONG left = x == CW_USEDEFAULT ? fallback.left : x;
    // The top follows x, not y: with CW_USEDEFAULT as x, a y of 50 is ignored.
    const LONG top = x == CW_USEDEFAULT ? fallback.top : y;
    const LONG w = width == CW_USEDEFAULT ? fallback.right - fallback.left : width;
    // Likewise the height is ignored when the width is CW_USEDEFAULT.
    const LONG h = width == CW_USEDEFAULT ? fallback.bottom - fallback.top : height;
    return RECT{left, top, left + w, top + h};
}

Window* AddWindow(WindowSystem& system, LPCSTR className, HINSTANCE instance, LPCSTR title,
                  DWORD style, DWORD exStyle, const RECT& outer, DWORD* lastError) {
    const WindowClass* windowClass = FindWindowClass(system, className, instance);
    if (windowClass == nullptr) {
        *lastError = kErrorCannotFindWindowClass;
        return nullptr;
    }
    Window window;
    // The counter only goes up, so a destroyed window's handle is not handed to the next window,
    // and a lookup with it fails instead of reaching a stranger.
    window.handle = reinterpret_cast<HWND>(system.nextWindow++);
    window.className = windowClass->name;
    window.title = title == nullptr ? "" : title;
    window.style = style;
    window.exStyle = exStyle;
    window.outer = outer;
    window.visible = (style & WS_VISIBLE) != 0;
    window.alive = true;
    window.classAtom = windowClass->atom;
    window.classInstance = instance;
    // Copied, as the name and atom are, because `windowClass` points into a vector that later
    // registrations can move.
    window.procedure = windowClass->copy.lpfnWndProc;
    // The counter has already moved on by here: the first window has handle 0x10010 and device
    // context 0x30011.
    window.deviceContext = reinterpret_cast<HDC>(0x30000 + (system.nextWindow & 0xFFFF));
    window.ownDeviceContext = (windowClass->copy.style & CS_OWNDC) != 0;
    window.deviceContextTaken = 0;
    window.pixelFormat = 0;
    system.windows.push_back(window);
    // Room for a burst of input up front, so that play allocates nothing once it has begun.
    system.queue.reserve(64);
    return &system.windows.back();
}

HWND StartWindow(WindowSystem& system, const WindowCalls& calls, HWND window) {
    // The two refusals differ: 0 for WM_NCCREATE, -1 for WM_CREATE. After a refused WM_NCCREATE,
    // WM_CREATE is not sent at all.
    if (CallWindowProcedure(system, calls, window, WM_NCCREATE, 0, 0) == 0 ||
        CallWindowProcedure(system, calls, window, WM_CREATE, 0, 0) == -1) {
        calls.destroyWindow(window);
        return nullptr;
    }
    return window;
}

const Window* FindLiveWindow(const WindowSystem& system, HWND window) {
    for (const Window& record : system.windows) {
        if (record.alive && record.handle == window) {
            return &record;
        }
    }
    return nullptr;
}

Window* FindLiveWindow(WindowSystem& system, HWND window) {
    // Casting const away is sound here because the record belongs to a system that was passed in
    // as non-const.
    return const_cast<Window*>(FindLiveWindow(static_cast<const WindowSystem&>(system), window));
}

BOOL TearDownWindow(WindowSystem& system, const WindowCalls& calls, HWND window,
                    DWORD* lastError) {
    if (FindLiveWindow(system, window) == nullptr) {
        *lastError = kErrorInvalidWindowHandle;
        return FALSE;
    }
    // The window stays alive through both messages. Marked dead first, it would be skipped by
    // CallWindowProcedure and its procedure would see neither.
    CallWindowProcedure(system, calls, window, WM_DESTROY, 0, 0);
    CallWindowProcedure(system, calls, window, WM_NCDESTROY, 0, 0);
    // Looked up afresh, since the procedure may have created windows, which can move the records,
    // or have torn this one down itself.
    if (Window* record = FindLiveWindow(system, window)) {
        record->alive = false;
        record->visible = false;
        record->deviceContextTaken = 0;
    }
    return TRUE;
}

BOOL ShowLiveWindow(WindowSystem& system, HWND window, int showCommand, DWORD* lastError) {
    Window* record = FindLiveWindow(system, window);
    if (record == nullptr) {
        *lastError = kErrorInvalidWindowHandle;
        return FALSE;
    }
    const BOOL wasVisible = record->visible ? TRUE : FALSE;
    // Every command but 0 (SW_HIDE) counts as showing the window. Only the record changes; no
    // message is sent from here.
    record->visible = showCommand != 0;
    return wasVisible;
}

BOOL MoveLiveWindow(WindowSystem& system, HWND window, int x, int y, int width, int height,
                    DWORD* lastError) {
    Window* record = FindLiveWindow(system, window);
    if (record == nullptr) {
        *lastError = kErrorInvalidWindowHandle;
        return FALSE;
    }
    // A negative size is taken as 0, so right and bottom never lie before left and top.
    record->outer = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    return TRUE;
}

RECT ClientRectOf(const Window& window, const RECT& frame) {
    const RECT& outer = window.outer;
    // `frame` holds four widths, not corners: an outer size of 816 by 639 with a frame of 8, 31,
    // 8, 8 leaves 800 by 600.
    RECT client = {0, 0, outer.right - outer.left - frame.left - frame.right,
                   outer.bottom - outer.top - frame.top - frame.bottom};
    // A window smaller than its frame has an empty client area, not a negative one.
    client.right = std::max<LONG>(client.right, 0);
    client.bottom = std::max<LONG>(client.bottom, 0);
    return client;
}

BOOL WindowRectOf(const WindowSystem& system, HWND window, bool client, const RECT& frame,
                  LPRECT rect, DWORD* lastError) {
    const Window* record = FindLiveWindow(system, window);
    if (record == nullptr) {
        *lastError = kErrorInvalidWindowHandle;
        return FALSE;
    }
    // Tested after the window, so a dead window with a null `rect` reports the window.
    if (rect == nullptr) {
        *lastError = kErrorInvalidParameter;
        return FALSE;
    }
    *rect = client ? ClientRectOf(*record, frame) : record->outer;
    return TRUE;
}

LRESULT CallWindowProcedure(WindowSystem& system, const WindowCalls& calls, HWND window,
                            UINT message, WPARAM wParam, LPARAM lParam) {
    const Window* record = FindLiveWindow(system, window);
    if (record == nullptr) {
        return 0;
    }
    // The record is not touched after this call: the procedure may add windows and so move it.
    return calls.enterProcedure(record->procedure, window, message, wParam, lParam);
}

// ---- The message queue ----

void PostToQueue(WindowSystem& system, const MSG& msg) {
    system.queue.push_back(msg);
}

void PostQuit(WindowSystem& system, int exitCode) {
    // The quit is a flag and not a queue entry, which is how PeekQueue can hold it back behind
    // queued messages. A second call before it is fetched replaces the exit code.
    system.quitPosted = true;
    system.quitCode = exitCode;
}

BOOL TranslateToQueue(WindowSystem& system, const MSG& msg) {
    MSG character;
    const BOOL translated = TranslateKey(msg, &character);
    if (character.message != 0) {
        // Put at the front so that the character overtakes what is already waiting: with B's
        // key-down queued, translating A's gives A's character first, then B's key-down.
        system.queue.insert(system.queue.begin(), character);
    }
    return translated;
}

BOOL PeekQueue(WindowSystem& system, MSG* msg, HWND window, UINT filterMin, UINT filterMax,
               UINT removeMessage, DWORD* lastError) {
    // -1 asks for the messages posted to no window; any other window must be alive, even when
    // a quit is waiting.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    if (window != nullptr && window != threadOnly && FindLiveWindow(system, window) == nullptr) {
        *lastError = kErrorInvalidWindowHandle;
        return FALSE;
    }
    // `wanted` is null both for any window and for messages of no window; `anyWindow` tells the
    // two apart.
    const HWND wanted = window == threadOnly ? nullptr : window;
    const bool anyWindow = window == nullptr;
    const bool remove = (removeMessage & PM_REMOVE) != 0;
    // The range (0, 0) takes every message; any other takes only the messages from filterMin
    // to filterMax, and a range with filterMin above filterMax none.
    const bool everyMessage = filterMin == 0 && filterMax == 0;
    for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
        if ((anyWindow || it->hwnd == wanted) &&
            (everyMessage || (it->message >= filterMin && it->message <= filterMax))) {
            *msg = *it;
            if (remove) {
                // Erasing invalidates `it`, which is harmless only because the message is already
                // copied and the function returns at once.
                system.queue.erase(it);
            }
            return TRUE;
        }
    }
    // A WM_QUIT posted as an ordinary message is filtered like any other; PostQuitMessage's is not.
    if (system.quitPosted) {
        *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(system.quitCode), 0);
        // Without PM_REMOVE the flag stays set and the next scan can report the same quit again.
        if (remove) {
            system.quitPosted = false;
        }
        return TRUE;
    }
    return FALSE;
}

LRESULT DispatchToWindow(WindowSystem& system, const WindowCalls& calls, const MSG* msg,
                         DWORD* lastError) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;  // thread messages such as WM_QUIT have no procedure to go to
    }
    // Messages can outlast their window, since TearDownWindow leaves the queue alone.
    // CallWindowProcedure would also return 0 here, but without setting the last error.
    if (FindLiveWindow(system, msg->hwnd) == nullptr) {
        *lastError = kErrorInvalidWindowHandle;
        return 0;
    }
    return CallWindowProcedure(system, calls, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- DefWindowProcA ----

DefaultAction DefaultActionOf(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSKEYDOWN:
            // A system key can arrive without Alt held, so the context bit is tested besides the
            // key.
            return wParam == VK_F4 && (lParam & kAltDown) != 0 ? DefaultAction::PostCloseCommand
                                                               : DefaultAction::None;
        case WM_SYSCOMMAND:
            // The low four bits are the system's own.
            return (wParam & 0xFFF0) == SC_CLOSE ? DefaultAction::SendClose : DefaultAction::None;
        case WM_CLOSE:
            return DefaultAction::Destroy;
        default:
            return DefaultAction::None;
    }
}

// Closing takes up to three rounds: Alt+F4 queues WM_SYSCOMMAND, that sends WM_CLOSE, and that
// destroys the window. Each round enters the window's procedure again, so a game can stop the
// close at any of them by not passing the message on to here.
LRESULT DefaultWindowProcedure(WindowSystem& system, const WindowCalls& calls, HWND window,
                               UINT message, WPARAM wParam, LPARAM lParam) {
    switch (DefaultActionOf(message, wParam, lParam)) {
        case DefaultAction::PostCloseCommand:
            PostToQueue(system, MakeMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0));
            break;
        case DefaultAction::SendClose:
            // Goes through the procedure instead of destroying directly, so that the game gets its
            // say. The window may be gone when this returns.
            CallWindowProcedure(system, calls, window, WM_CLOSE, 0, 0);
            break;
        case DefaultAction::Destroy:
            calls.destroyWindow(window);
            break;
        case DefaultAction::None:
            break;
    }
    // StartWindow takes 0 for WM_NCCREATE as a refusal, so this message needs TRUE or no window
    // relying on the default could be created. For WM_CREATE 0 is right, as only -1 refuses there.
    return message == WM_NCCREATE ? TRUE : 0;
}

// ---- MessageBoxA ----

bool IsOwnerWindow(const WindowSystem& system, HWND owner) {
    return owner == nullptr || FindLiveWindow(system, owner) != nullptr;
}

bool RunModalLoop(WindowSystem& system, const WindowCalls& calls) {
    // The queue is tested anew each round, so characters added by translation and messages posted
    // by the procedures are handled too.
    while (!system.queue.empty()) {
        const MSG msg = system.queue.front();
        // Taken off before it is translated and delivered: the character then lands at the front,
        // and a procedure that scans the queue does not meet this message again.
        system.queue.erase(system.queue.begin());
        TranslateToQueue(system, msg);
        // Called directly and not through DispatchToWindow, so a message for no window or a
        // destroyed one is dropped without touching the last error.
        CallWindowProcedure(system, calls, msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    // The flag is only read, so the quit remains for the game's own PeekQueue to fetch.
    return system.quitPosted;
}

// ---- Device contexts and pixel formats ----

Window* WindowOfDeviceContext(WindowSystem& system, HDC deviceContext) {
    for (Window& window : system.windows) {
        // Destroyed windows keep their number in the record; the test of `alive` is what ends the
        // device context with its window.
        if (window.alive && window.deviceContext == deviceContext) {
            return &window;
        }
    }
    return nullptr;
}

int ChoosePixelFormatFor(WindowSystem& system, HDC deviceContext,
                         const PIXELFORMATDESCRIPTOR* request, int chosen, DWORD* lastError) {
    if (WindowOfDeviceContext(system, deviceContext) == nullptr) {
        *lastError = kErrorInvalidHandle;
        return 0;
    }
    if (request == nullptr || request->nSize != sizeof(PIXELFORMATDESCRIPTOR) ||
        request->nVersion != 1) {
        *lastError = kErrorInvalidParameter;
        return 0;
    }
    // Nothing is stored here; the window has no format until SetPixelFormatOf succeeds.
    return chosen;
}

BOOL SetPixelFormatOf(WindowSystem& system, HDC deviceContext, int format, int offered,
                      DWORD* lastError) {
    Window* window = WindowOfDeviceContext(system, deviceContext);
    if (window == nullptr) {
        *lastError = kErrorInvalidHandle;
        return FALSE;
    }
    // 0 marks a window without a format, so formats start at 1. With 4 offered, 0 and 5 are
    // refused; once 2 is set, 3 is refused and 2 succeeds again.
    if (format < 1 || format > offered ||
        (window->pixelFormat != 0 && window->pixelFormat != format)) {
        return FALSE;
    }
    window->pixelFormat = format;
    return TRUE;
}

bool CanCreateContext(WindowSystem& system, HDC deviceContext, DWORD* lastError) {
    const Window* window = WindowOfDeviceContext(system, deviceContext);
    if (window == nullptr) {
        *lastError = kErrorInvalidHandle;
        return false;
    }
    // SetPixelFormatOf must have succeeded on this window first; choosing a format is not enough.
    if (window->pixelFormat == 0) {
        *lastError = kErrorInvalidPixelFormat;
        return false;
    }
    return true;
}

}  // namespace system_rules
