// The desktop through SDL: the game window's desktop window (its title, icon, size and
// visibility), the input that becomes window messages and the key table, message boxes, and
// OpenGL contexts on the window. The system library files (user32.cpp, gdi_wgl.cpp) call these;
// nothing here runs game code.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linux/display_choice.h"
#include "linux/internal.h"
#include "linux/keys.h"
#include "linux/window_icon.h"  // generated from the game's icon file (tools/make_linux_icons.py)

namespace native {

Desktop& TheDesktop() {
    static Desktop desktop;
    return desktop;
}

namespace {

// Windows' values that the game's own declarations leave out.
constexpr UINT kIconWarning = 0x30;     // MB_ICONWARNING
constexpr UINT kSecondDefault = 0x100;  // MB_DEFBUTTON2
constexpr int kMostContexts = sizeof(Desktop::contexts) / sizeof(Desktop::contexts[0]);

Desktop& D() {
    return TheDesktop();
}

// The system's narrow code page (Windows-1252's printable range is Latin-1's there) as UTF-8,
// which SDL's titles and boxes take.
std::string Utf8(const char* text) {
    std::string out;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        if (*c < 0x80) {
            out += static_cast<char>(*c);
        } else {
            out += static_cast<char>(0xC0 | (*c >> 6));
            out += static_cast<char>(0x80 | (*c & 0x3F));
        }
    }
    return out;
}

bool IsUnset(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr || value[0] == '\0';
}

// The usable desktop of the window's display (less panels and docks) less the window manager's
// borders, as far as SDL knows them (only once the window is shown): 0 by 0 when unknown.
void RoomForWindow(int* width, int* height) {
    *width = 0;
    *height = 0;
    SDL_Rect usable;
    const int display = SDL_GetWindowDisplayIndex(D().window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        return;
    }
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(D().window, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    *width = usable.w - left - right;
    *height = usable.h - top - bottom;
}

// The windowed size for the client area at the desktop's scale, inside the room there is. SDL
// keeps it as the size to come back to from full screen.
void FitWindowToDesktop() {
    if (D().window == nullptr || D().clientWidth <= 0 || D().clientHeight <= 0) {
        return;
    }
    int roomWidth = 0;
    int roomHeight = 0;
    RoomForWindow(&roomWidth, &roomHeight);
    const WindowSize size =
        ChooseWindowSize(D().clientWidth, D().clientHeight, D().scale, roomWidth, roomHeight);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(D().window, &width, &height);
    if (width != size.width || height != size.height) {
        SDL_SetWindowSize(D().window, size.width, size.height);
        if (!D().shownOnce) {
            // Centred at its new size where no window manager places it (a manager, if any,
            // places it when it is shown).
            const int display = std::max(0, SDL_GetWindowDisplayIndex(D().window));
            SDL_SetWindowPosition(D().window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        }
    }
}

// Once the window is shown, a window manager tells its borders (SDL reads them as its events
// come): the window is fitted again, inside the room they leave, once they are known or once
// the window is drawn on the screen with none.
void FitAgainOnceFramed(Uint8 windowEvent) {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    const bool framed = SDL_GetWindowBordersSize(D().window, &top, &left, &bottom, &right) == 0 &&
                        (top | left | bottom | right) != 0;
    if (framed || windowEvent == SDL_WINDOWEVENT_EXPOSED) {
        D().fitPending = false;
        FitWindowToDesktop();
    }
}

bool IsFullScreen() {
    return (SDL_GetWindowFlags(D().window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// F11, and Enter with Alt: the desktop's, not the game's (neither their press nor release).
bool IsFullScreenKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    return code == SDL_SCANCODE_F11 ||
           ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
            (key.keysym.mod & KMOD_ALT) != 0);
}

// Every key counts as up: a release in another window never arrives.
void ForgetKeys() {
    Side().keys.ForgetAll();
}

}  // namespace

bool StartDesktop() {
    if (D().started) {
        return true;
    }
    if (D().unavailable) {
        return false;  // said once already
    }
    // With no display named there is nothing to try: SDL would probe for one, then fall back to
    // drawing off screen, where the game would play unseen and never end. Unless a driver is
    // asked for by name, there is no desktop.
    const bool driverNamed = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverNamed && IsUnset("DISPLAY") && IsUnset("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "kelvo: no display to show the game on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set)\n");
        D().unavailable = true;
        return false;
    }
    // A Windows program gets no signal handlers of a library's: SIGINT and SIGTERM end it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "kelvo: %s\n", SDL_GetError());
        D().unavailable = true;
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverNamed && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "kelvo: no display to show the game on (is DISPLAY set?)\n");
        SDL_Quit();
        D().unavailable = true;
        return false;
    }
    StartPads();
    // The one pixel format the side offers: 8 bits a channel with alpha, 24-bit depth,
    // double-buffered. X chooses a window's visual when it is made, so it is asked for first.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    D().started = true;
    return true;
}

bool OpenDesktopWindow(HWND window, const char* title, int width, int height) {
    if (!StartDesktop()) {
        return false;
    }
    // High DPI: on Wayland the drawable comes at the output's scale, in its pixels.
    SDL_Window* desktopWindow =
        SDL_CreateWindow(Utf8(title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         width > 0 ? width : 1, height > 0 ? height : 1,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (desktopWindow == nullptr) {
        return false;
    }
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(kWindowIconPixels), kWindowIconSize, kWindowIconSize, 32,
            kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(desktopWindow, icon);
        SDL_FreeSurface(icon);
    }
    CloseDesktopWindow();
    D().window = desktopWindow;
    D().owner = window;
    D().scale = X11DesktopScale(desktopWindow);
    D().shownOnce = false;
    return true;
}

void CloseDesktopWindow() {
    if (D().window != nullptr) {
        SDL_DestroyWindow(D().window);
        D().window = nullptr;
        D().owner = nullptr;
        ForgetKeys();
    }
}

void ShowDesktopWindow(bool visible) {
    if (D().window == nullptr) {
        return;
    }
    if (visible) {
        SDL_ShowWindow(D().window);
        SDL_RaiseWindow(D().window);
        if (!D().shownOnce) {
            D().shownOnce = true;
            if (D().fullScreenAtStart) {
                SDL_SetWindowFullscreen(D().window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            } else {
                D().fitPending = true;  // until the window manager's borders are known
            }
        }
    } else {
        SDL_HideWindow(D().window);
    }
    SetGameShown(IsDesktopWindowShown());
}

bool IsDesktopWindowShown() {
    return D().window == nullptr ||
           (SDL_GetWindowFlags(D().window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void SizeDesktopWindow(int width, int height) {
    if (D().window != nullptr && width > 0 && height > 0) {
        D().clientWidth = width;
        D().clientHeight = height;
        FitWindowToDesktop();
    }
}

void ToggleFullScreen() {
    if (D().window == nullptr) {
        return;
    }
    const bool leaving = IsFullScreen();
    SDL_SetWindowFullscreen(D().window, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // A game that started full screen was sized before any border was known.
    D().fitPending = leaving;
}

void SetFullScreenAtStart(bool fullScreen) {
    D().fullScreenAtStart = fullScreen;
}

void NoteCurrentContext(int context) {
    D().currentContext = context;
    if (context <= 0 || context >= kMostContexts || D().viewportKnown[context] ||
        D().window == nullptr) {
        return;
    }
    D().viewportKnown[context] = true;
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(D().window, &width, &height);
    if (width == D().clientWidth && height == D().clientHeight) {
        // The window as the game sized it: OpenGL's own viewport, the whole drawable, is right.
        D().viewports[context] = player_rules::FitRect{0, 0, width, height};
    } else {
        // Scaled or full screen, perhaps still on its way: the viewport is set to be sure.
        D().viewports[context] = player_rules::FitRect{0, 0, 0, 0};
        CoverDrawable();
    }
}

void CoverDrawable() {
    const int context = D().currentContext;
    if (D().window == nullptr || context <= 0 || context >= kMostContexts) {
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(D().window, &width, &height);
    const player_rules::FitRect fit = player_rules::FitFourByThree(width, height);
    player_rules::FitRect& covered = D().viewports[context];
    if (fit.width == 0 || (fit.x == covered.x && fit.y == covered.y &&
                           fit.width == covered.width && fit.height == covered.height)) {
        return;
    }
    using Viewport = void (*)(int, int, int, int);
    Viewport viewport = nullptr;
    void* function = SDL_GL_GetProcAddress("glViewport");
    std::memcpy(&viewport, &function, sizeof(function));
    if (viewport != nullptr) {
        // OpenGL counts rows from the bottom.
        viewport(fit.x, height - fit.y - fit.height, fit.width, fit.height);
        covered = fit;
    }
}

void ToClientPlace(int x, int y, int* clientX, int* clientY) {
    int width = 0;
    int height = 0;
    if (D().window != nullptr) {
        SDL_GetWindowSize(D().window, &width, &height);
    }
    if (width <= 0 || height <= 0 || D().clientWidth <= 0 || D().clientHeight <= 0) {
        *clientX = x;
        *clientY = y;
        return;
    }
    player_rules::ToClientUnits(player_rules::FitFourByThree(width, height), x, y,
                                D().clientWidth, D().clientHeight, clientX, clientY);
}

void TakeDesktopEvents() {
    if (!D().started) {
        return;
    }
    const HWND window = D().owner;
    WindowSystem& windows = Side().windowSystem;
    KeyTable& keys = Side().keys;
    bool closeAsked = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (IsFullScreenKey(event.key)) {
                    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
                        ToggleFullScreen();
                    }
                    break;
                }
                const uint8_t key = VirtualKeyOf(event.key.keysym.scancode);
                if (key == 0 || window == nullptr) {
                    break;
                }
                const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
                if (event.type == SDL_KEYDOWN) {
                    keys.Press(windows, window, key, kKeyboard, alt, event.key.repeat != 0);
                } else {
                    keys.Release(windows, window, key, kKeyboard, alt);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT || window == nullptr) {
                    break;
                }
                int x = 0;
                int y = 0;
                ToClientPlace(event.button.x, event.button.y, &x, &y);
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    keys.PressButton(windows, window, x, y);
                } else {
                    keys.ReleaseButton(windows, window, x, y);
                }
                break;
            }
            case SDL_WINDOWEVENT:
                // Minimised, hidden, shown again: SDL has the window's state from these.
                SetGameShown(IsDesktopWindowShown());
                if (D().fitPending && D().window != nullptr && !IsFullScreen()) {
                    FitAgainOnceFramed(event.window.event);
                }
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    ForgetKeys();
                } else if (event.window.event == SDL_WINDOWEVENT_CLOSE && window != nullptr &&
                           !closeAsked) {
                    // The window's close control, or Alt+F4 from a window manager.
                    PostToQueue(windows, MakeMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0));
                    closeAsked = true;
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
                FindPads();
                break;
            case SDL_QUIT:
                // The desktop asks every program to end (its last window closed: asked already).
                if (window != nullptr && !closeAsked) {
                    PostToQueue(windows, MakeMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0));
                    closeAsked = true;
                }
                break;
            default:
                break;
        }
    }
}

// SDL's box holds the program until it is answered, as Windows' does. Windows' default button
// answers Enter; Escape answers only a box with just OK (or with Cancel).
int ShowBox(HWND owner, const char* caption, const char* text, UINT type) {
    struct Choice {
        const char* label;
        int answer;
    };
    const Choice ok[] = {{"OK", IDOK}};
    const Choice yesNo[] = {{"Yes", IDYES}, {"No", IDNO}};
    const bool question = (type & 0xF) == MB_YESNO;
    const Choice* choices = question ? yesNo : ok;
    const int count = question ? 2 : 1;
    const int defaultChoice = question && (type & kSecondDefault) != 0 ? 1 : 0;
    SDL_MessageBoxButtonData buttons[2];
    for (int i = 0; i < count; ++i) {
        Uint32 flags = 0;
        if (i == defaultChoice) {
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        }
        if (!question) {
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        }
        buttons[i] = SDL_MessageBoxButtonData{flags, choices[i].answer, choices[i].label};
    }
    const UINT icon = type & 0xF0;
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MB_ICONERROR) {
        kind = SDL_MESSAGEBOX_ERROR;
    } else if (icon == kIconWarning) {
        kind = SDL_MESSAGEBOX_WARNING;
    }
    const std::string title = Utf8(caption);
    const std::string message = Utf8(text);
    const SDL_MessageBoxData box = {kind | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                    owner != nullptr && owner == D().owner ? D().window : nullptr,
                                    title.c_str(), message.c_str(), count, buttons, nullptr};
    int answer = 0;
    if (!StartDesktop() || SDL_ShowMessageBox(&box, &answer) != 0) {
        // No desktop to show it on: the player reads it where the program was started.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        return 0;
    }
    ForgetKeys();  // the box had the focus
    return answer;
}

}  // namespace native
