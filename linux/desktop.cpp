// The desktop through SDL: the game window's desktop window (its title, icon, size and
// visibility), the input that becomes window messages and the key table, message boxes, and
// OpenGL contexts on the window. The system library files (user32.cpp, gdi_wgl.cpp) call these;
// nothing here runs game code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
constexpr UINT kLeftButtonDown = 0x0201;  // WM_LBUTTONDOWN
constexpr UINT kLeftButtonUp = 0x0202;    // WM_LBUTTONUP
constexpr WPARAM kLeftButtonHeld = 0x0001;  // MK_LBUTTON
constexpr UINT kIconWarning = 0x30;       // MB_ICONWARNING
constexpr UINT kSecondDefault = 0x100;    // MB_DEFBUTTON2
constexpr uint8_t kF10 = 0x79;
constexpr LPARAM kAltDown = LPARAM{1} << 29;
constexpr LPARAM kWasDown = LPARAM{1} << 30;
constexpr LPARAM kGoingUp = LPARAM{1} << 31;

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

LPARAM KeyData(const SDL_KeyboardEvent& key) {
    LPARAM data = 1 | (static_cast<LPARAM>(key.keysym.scancode & 0xFF) << 16);
    if ((key.keysym.mod & KMOD_ALT) != 0) {
        data |= kAltDown;
    }
    if (key.type == SDL_KEYUP) {
        data |= kWasDown | kGoingUp;
    } else if (key.repeat != 0) {
        data |= kWasDown;
    }
    return data;
}

LPARAM Place(int x, int y) {
    return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
}

// Every key counts as up: a release in another window never arrives.
void ForgetKeys() {
    std::memset(D().down, 0, sizeof(D().down));
    std::memset(D().pressed, 0, sizeof(D().pressed));
}

}  // namespace

bool StartDesktop() {
    if (D().started) {
        return true;
    }
    // A Windows program gets no signal handlers of a library's: SIGINT and SIGTERM end it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "kelvo: %s\n", SDL_GetError());
        return false;
    }
    // With no display SDL falls back to drawing off screen, where the game would play unseen
    // and never end: unless that is asked for by name, there is no desktop.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "kelvo: no display to show the game on (is DISPLAY set?)\n");
        SDL_Quit();
        return false;
    }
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
    SDL_Window* desktopWindow =
        SDL_CreateWindow(Utf8(title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         width > 0 ? width : 1, height > 0 ? height : 1,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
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
        SDL_SetWindowSize(D().window, width, height);
    }
}

void TakeDesktopEvents(void (*post)(const MSG& msg)) {
    if (!D().started) {
        return;
    }
    const HWND window = D().owner;
    bool closeAsked = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const uint8_t key = VirtualKeyOf(event.key.keysym.scancode);
                if (key == 0 || window == nullptr) {
                    break;
                }
                const bool down = event.type == SDL_KEYDOWN;
                if (down && !D().down[key]) {
                    D().pressed[key] = true;
                }
                D().down[key] = down;
                // With Alt down (and for F10) the keys are the system's, as on Windows.
                const bool system = (event.key.keysym.mod & KMOD_ALT) != 0 || key == kF10;
                const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                          : (system ? WM_SYSKEYUP : WM_KEYUP);
                post(system_rules::MakeMessage(window, message, key, KeyData(event.key)));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT || window == nullptr) {
                    break;
                }
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                if (down && !D().down[VK_LBUTTON]) {
                    D().pressed[VK_LBUTTON] = true;
                }
                D().down[VK_LBUTTON] = down;
                post(system_rules::MakeMessage(window, down ? kLeftButtonDown : kLeftButtonUp,
                                               down ? kLeftButtonHeld : 0,
                                               Place(event.button.x, event.button.y)));
                break;
            }
            case SDL_WINDOWEVENT:
                // Minimised, hidden, shown again: SDL has the window's state from these.
                SetGameShown(IsDesktopWindowShown());
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    ForgetKeys();
                } else if (event.window.event == SDL_WINDOWEVENT_CLOSE && window != nullptr &&
                           !closeAsked) {
                    // The window's close control, or Alt+F4 from a window manager.
                    post(system_rules::MakeMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0));
                    closeAsked = true;
                }
                break;
            case SDL_QUIT:
                // The desktop asks every program to end (its last window closed: asked already).
                if (window != nullptr && !closeAsked) {
                    post(system_rules::MakeMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0));
                    closeAsked = true;
                }
                break;
            default:
                break;
        }
    }
}

// The high bit while down; bit 0 once per press, for the first read after it.
SHORT KeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    const bool pressed = D().pressed[virtualKey];
    D().pressed[virtualKey] = false;
    return static_cast<SHORT>((D().down[virtualKey] ? 0x8000 : 0) | (pressed ? 1 : 0));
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
