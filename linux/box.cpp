// The side's own message box: a window of its own over the game's, drawn in software on SDL's
// window surface (the game's OpenGL context is never touched), answered as a Windows box is with
// the keyboard and the mouse, and by touch and with any game controller. It holds the program
// until it is answered; the game's window gets no input meanwhile. desktop.cpp's ShowBox calls it.
#include "linux/box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "linux/box_draw.h"

namespace native {

namespace {

constexpr int kLinesPerStep = 3;       // a wheel's notch, a D-pad press
constexpr float kStickDeadZone = 0.25f;
constexpr float kStickLinesPerSecond = 30.0f;  // at full tilt
// How often the box looks for input, in milliseconds. It polls: while a program waits in
// SDL_WaitEventTimeout, SDL 2.26 wakes it with an X event sent to its window over a second
// connection, and if that window is destroyed before the X server reads the request (the box's
// own, right after an answer, on a busy machine), the error ends the program (exit code 1).
constexpr Uint32 kPollInterval = 10;
constexpr int kMaxControllers = 8;

// A hint set for the box's life, as it was before after it.
struct HintWhile {
    const char* name;
    std::string before;
    bool had;
    HintWhile(const char* hint, const char* value) : name(hint) {
        const char* old = SDL_GetHint(hint);
        had = old != nullptr;
        before = had ? old : "";
        SDL_SetHint(hint, value);
    }
    ~HintWhile() {
        SDL_SetHint(name, had ? before.c_str() : nullptr);
    }
    HintWhile(const HintWhile&) = delete;
    HintWhile& operator=(const HintWhile&) = delete;
};

// How a button was pressed down, to be answered when it comes up on the same button.
enum class Press { kNone, kSpace, kMouse, kFinger };

struct Box {
    SDL_Window* window = nullptr;
    SDL_Window* game = nullptr;
    Uint32 id = 0;
    BoxChoices choices = {};
    BoxIcon icon = BoxIcon::kNone;
    std::string caption;
    BoxLayout layout;
    BoxFonts fonts;
    SDL_Surface* picture = nullptr;
    BoxLook look;
    Press press = Press::kNone;
    int armed = -1;  // the button the press went down on
    SDL_FingerID finger = 0;
    bool dragging = false;  // a finger moving the text
    float dragFrom = 0;
    int dragScroll = 0;
    float stick = 0;  // a controller's vertical stick, scrolling while held
    bool closeAsked = false;
    bool dirty = true;
    int answer = 0;
    SDL_GameController* controllers[kMaxControllers] = {};
    std::vector<SDL_Event> kept;  // for the game, once the box is gone
};

// The player's input, which the box takes from every window while it is up (the game's gets
// none).
bool IsInput(Uint32 type) {
    switch (type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTEDITING:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING_EXT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_JOYAXISMOTION:
        case SDL_JOYBALLMOTION:
        case SDL_JOYHATMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERTOUCHPADDOWN:
        case SDL_CONTROLLERTOUCHPADMOTION:
        case SDL_CONTROLLERTOUCHPADUP:
        case SDL_CONTROLLERSENSORUPDATE:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_DOLLARGESTURE:
        case SDL_DOLLARRECORD:
        case SDL_MULTIGESTURE:
        case SDL_SENSORUPDATE:
            return true;
        default:
            return false;
    }
}

// Opened by the box also where the game has it open already: SDL counts the openings.
void OpenController(Box& box, int device) {
    if (!SDL_IsGameController(device)) {
        return;
    }
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (SDL_GameController*& slot : box.controllers) {
        if (slot != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) == id) {
            return;  // its arrival, after the box found it
        }
        if (slot == nullptr) {
            slot = SDL_GameControllerOpen(device);
            return;
        }
    }
}

void CloseControllers(Box& box) {
    for (SDL_GameController*& slot : box.controllers) {
        if (slot != nullptr) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    }
}

void Answer(Box& box, int answer) {
    if (answer != 0 && box.answer == 0) {
        box.answer = answer;
    }
}

void Release(Box& box) {
    if (box.look.pressed >= 0) {
        box.dirty = true;
    }
    box.press = Press::kNone;
    box.armed = -1;
    box.look.pressed = -1;
    box.dragging = false;
}

void MoveFocus(Box& box, int step) {
    Release(box);  // as on Windows, a move cancels a press
    box.look.focused = (box.look.focused + step + box.choices.count) % box.choices.count;
    box.dirty = true;
}

void ScrollTo(Box& box, int scroll) {
    const int clamped = std::clamp(scroll, 0, MaxScroll(box.layout));
    if (clamped != box.look.scroll) {
        box.look.scroll = clamped;
        box.dirty = true;
    }
}

void ScrollLines(Box& box, int lines) {
    ScrollTo(box, box.look.scroll + lines * box.layout.lineHeight);
}

// The window manager's close (or Alt+F4 with none): what Escape answers, if anything.
void AskToClose(Box& box) {
    Answer(box, box.choices.escape);
}

void Arm(Box& box, Press press, int button) {
    box.press = press;
    box.armed = button;
    box.look.focused = button;
    box.look.pressed = button;
    box.dirty = true;
}

// A pointer or finger at (x, y) of the box, for the press that went down with it.
void Follow(Box& box, int x, int y) {
    const int pressed = ButtonAt(box.layout, x, y) == box.armed ? box.armed : -1;
    if (pressed != box.look.pressed) {
        box.look.pressed = pressed;
        box.dirty = true;
    }
}

void Lift(Box& box, int x, int y) {
    const int armed = box.armed;
    Release(box);
    if (armed >= 0 && ButtonAt(box.layout, x, y) == armed) {
        Answer(box, box.choices.buttons[armed].answer);
    }
}

void OnKeyDown(Box& box, const SDL_Keysym& key) {
    const bool alt = (key.mod & KMOD_ALT) != 0;
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            Answer(box, box.choices.buttons[box.look.focused].answer);
            return;
        case SDLK_SPACE:
            Arm(box, Press::kSpace, box.look.focused);
            return;
        case SDLK_ESCAPE:
            Answer(box, box.choices.escape);
            return;
        case SDLK_TAB:
            MoveFocus(box, (key.mod & KMOD_SHIFT) != 0 ? -1 : 1);
            return;
        case SDLK_LEFT:
        case SDLK_UP:
            MoveFocus(box, -1);
            return;
        case SDLK_RIGHT:
        case SDLK_DOWN:
            MoveFocus(box, 1);
            return;
        case SDLK_PAGEUP:
            ScrollTo(box, box.look.scroll - box.layout.text.h + box.layout.lineHeight);
            return;
        case SDLK_PAGEDOWN:
            ScrollTo(box, box.look.scroll + box.layout.text.h - box.layout.lineHeight);
            return;
        case SDLK_HOME:
            ScrollTo(box, 0);
            return;
        case SDLK_END:
            ScrollTo(box, MaxScroll(box.layout));
            return;
        case SDLK_F4:
            if (alt) {
                AskToClose(box);
            }
            return;
        default:
            // A button's letter, or Alt and it, as a Windows box takes them.
            if ((key.mod & (KMOD_CTRL | KMOD_GUI)) == 0) {
                Answer(box, AnswerForLetter(box.choices, key.sym));
            }
            return;
    }
}

void OnControllerButton(Box& box, Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            Answer(box, box.choices.buttons[box.look.focused].answer);
            break;
        case SDL_CONTROLLER_BUTTON_B:
            Answer(box, box.choices.back);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            MoveFocus(box, -1);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            MoveFocus(box, 1);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            ScrollLines(box, -kLinesPerStep);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            ScrollLines(box, kLinesPerStep);
            break;
        default:
            break;
    }
}

// A finger's place in the box: SDL gives it as parts of the window's size.
void FingerPlace(const Box& box, const SDL_TouchFingerEvent& touch, int* x, int* y) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(box.window, &width, &height);
    *x = static_cast<int>(std::floor(touch.x * static_cast<float>(width)));
    *y = static_cast<int>(std::floor(touch.y * static_cast<float>(height)));
}

void OnFinger(Box& box, const SDL_TouchFingerEvent& touch) {
    int x = 0;
    int y = 0;
    FingerPlace(box, touch, &x, &y);
    if (touch.type == SDL_FINGERDOWN) {
        if (box.press != Press::kNone || box.dragging) {
            return;  // one finger at a time
        }
        const int button = ButtonAt(box.layout, x, y);
        if (button >= 0) {
            Arm(box, Press::kFinger, button);
            box.finger = touch.fingerId;
        } else if (box.layout.text.Contains(x, y) && MaxScroll(box.layout) > 0) {
            box.dragging = true;
            box.finger = touch.fingerId;
            box.dragFrom = static_cast<float>(y);
            box.dragScroll = box.look.scroll;
        }
        return;
    }
    if (touch.fingerId != box.finger) {
        return;
    }
    if (box.dragging) {
        ScrollTo(box, box.dragScroll - static_cast<int>(static_cast<float>(y) - box.dragFrom));
        if (touch.type == SDL_FINGERUP) {
            box.dragging = false;
        }
    } else if (box.press == Press::kFinger) {
        if (touch.type == SDL_FINGERUP) {
            Lift(box, x, y);
        } else {
            Follow(box, x, y);
        }
    }
}

// The window a pointer's or finger's event is on.
Uint32 WindowOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            return event.tfinger.windowID;
        default:
            return 0;
    }
}

// SDL's mouse made of a touch, which the box takes as the finger it is.
bool FromTouch(const SDL_Event& event) {
    return event.type == SDL_MOUSEMOTION ? event.motion.which == SDL_TOUCH_MOUSEID
                                         : event.button.which == SDL_TOUCH_MOUSEID;
}

void OnInput(Box& box, const SDL_Event& event) {
    const bool onBox = WindowOf(event) == box.id;
    switch (event.type) {
        case SDL_KEYDOWN:
            // Keys typed into the game's window (which has the keyboard only where the player
            // gave it) are no one's, as they are a disabled owner's on Windows.
            if (event.key.windowID == box.id && event.key.repeat == 0) {
                OnKeyDown(box, event.key.keysym);
            }
            break;
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_SPACE && box.press == Press::kSpace) {
                const int armed = box.armed;
                Release(box);
                if (armed == box.look.focused) {
                    Answer(box, box.choices.buttons[armed].answer);
                }
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            if (FromTouch(event)) {
                break;
            }
            if (!onBox) {
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    SDL_RaiseWindow(box.window);  // a click on the game shows what holds it
                }
                break;
            }
            if (event.type == SDL_MOUSEMOTION) {
                if (box.press == Press::kMouse) {
                    Follow(box, event.motion.x, event.motion.y);
                }
            } else if (event.button.button == SDL_BUTTON_LEFT) {
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    const int button = ButtonAt(box.layout, event.button.x, event.button.y);
                    if (button >= 0 && box.press == Press::kNone) {
                        Arm(box, Press::kMouse, button);
                    }
                } else if (box.press == Press::kMouse) {
                    Lift(box, event.button.x, event.button.y);
                }
            }
            break;
        case SDL_MOUSEWHEEL:
            if (onBox) {
                const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED
                                        ? -event.wheel.y
                                        : event.wheel.y;
                ScrollLines(box, -notches * kLinesPerStep);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            if (onBox) {
                OnFinger(box, event.tfinger);
            } else if (event.type == SDL_FINGERDOWN) {
                SDL_RaiseWindow(box.window);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            OnControllerButton(box, event.cbutton.button);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY ||
                event.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY) {
                const float tilt = static_cast<float>(event.caxis.value) / 32767.0f;
                box.stick = std::fabs(tilt) > kStickDeadZone ? tilt : 0.0f;
            }
            break;
        default:
            break;
    }
}

// What of an event that comes while the box is up is the game's, to have once the box is
// gone: neither the player's input (the box takes it from every window), nor the box's own
// window's events, nor a close of the game's window, which the box holds as Windows holds an
// owner.
bool ForTheGame(const Box& box, const SDL_Event& event) {
    if (IsInput(event.type)) {
        return false;
    }
    if (event.type == SDL_WINDOWEVENT) {
        return event.window.windowID != box.id && event.window.event != SDL_WINDOWEVENT_CLOSE;
    }
    // SDL's own, after the box's close when it is the only window.
    return event.type != SDL_QUIT || !box.closeAsked;
}

void Take(Box& box, const SDL_Event& event) {
    if (IsInput(event.type)) {
        OnInput(box, event);
    } else if (event.type == SDL_WINDOWEVENT && event.window.windowID == box.id) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            box.closeAsked = true;
            AskToClose(box);
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            box.dirty = true;
        }
    } else if (event.type == SDL_CONTROLLERDEVICEADDED) {
        OpenController(box, event.cdevice.which);
    }
    if (ForTheGame(box, event)) {
        box.kept.push_back(event);
    }
}

void Present(Box& box) {
    DrawBox(box.picture, box.layout, box.choices, box.icon, box.caption, box.fonts, box.look);
    SDL_Surface* surface = SDL_GetWindowSurface(box.window);
    if (surface != nullptr) {
        SDL_BlitSurface(box.picture, nullptr, surface, nullptr);
        SDL_UpdateWindowSurface(box.window);
    }
    box.dirty = false;
}

bool GameShows(const Box& box) {
    return box.game != nullptr && (SDL_GetWindowFlags(box.game) & SDL_WINDOW_SHOWN) != 0;
}

// Over the middle of the game's window when it shows, else of the screen; all of it on the
// screen, off its edges where there is room (the layout keeps that room).
SDL_Point Place(const Box& box, SDL_Rect screen) {
    if (screen.w - 2 * kScreenMargin >= box.layout.width &&
        screen.h - 2 * kScreenMargin >= box.layout.height) {
        screen = {screen.x + kScreenMargin, screen.y + kScreenMargin,
                  screen.w - 2 * kScreenMargin, screen.h - 2 * kScreenMargin};
    }
    SDL_Point centre = {screen.x + screen.w / 2, screen.y + screen.h / 2};
    if (GameShows(box)) {
        int width = 0;
        int height = 0;
        SDL_GetWindowPosition(box.game, &centre.x, &centre.y);
        SDL_GetWindowSize(box.game, &width, &height);
        centre.x += width / 2;
        centre.y += height / 2;
    }
    const int right = std::max(screen.x, screen.x + screen.w - box.layout.width);
    const int bottom = std::max(screen.y, screen.y + screen.h - box.layout.height);
    return {std::clamp(centre.x - box.layout.width / 2, screen.x, right),
            std::clamp(centre.y - box.layout.height / 2, screen.y, bottom)};
}

bool OpenWindow(Box& box, const SDL_Rect& screen) {
    box.picture = SDL_CreateRGBSurfaceWithFormat(0, box.layout.width, box.layout.height, 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
    if (box.picture == nullptr) {
        return false;
    }
    // Else SDL backs a window's surface with a renderer of its own, on OpenGL where there is
    // one, and leaves that context current in place of the game's (whatever the environment
    // asks for).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    const SDL_Point place = Place(box, screen);
    {
        // A dialog, which window managers keep over its owner, also over a full screen.
        HintWhile dialog(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
        box.window = SDL_CreateWindow(box.caption.c_str(), place.x, place.y, box.layout.width,
                                      box.layout.height, SDL_WINDOW_HIDDEN);
    }
    if (box.window == nullptr) {
        return false;
    }
    box.id = SDL_GetWindowID(box.window);
    if (GameShows(box)) {
        SDL_SetWindowModalFor(box.window, box.game);
    }
    SDL_ShowWindow(box.window);
    SDL_RaiseWindow(box.window);
    // The keyboard, also with no window manager to give it, and the game controllers with it:
    // SDL drops their events while none of the program's windows has the keyboard.
    SDL_SetWindowInputFocus(box.window);
    return true;
}

void Run(Box& box) {
    // Controllers answer also where the window manager keeps the keyboard from the box.
    HintWhile background(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Started once more if the game has them started already: SDL counts the starts.
    const bool controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (controllers) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            OpenController(box, i);
        }
    }
    Present(box);
    Uint32 lastTick = SDL_GetTicks();
    float scrollExact = 0;
    while (box.answer == 0) {
        SDL_Event event;
        while (box.answer == 0 && SDL_PollEvent(&event) != 0) {
            Take(box, event);
        }
        if (box.answer != 0) {
            break;
        }
        const Uint32 now = SDL_GetTicks();
        if (box.stick != 0) {
            scrollExact += box.stick * kStickLinesPerSecond *
                           static_cast<float>(box.layout.lineHeight * (now - lastTick)) / 1000;
            const int whole = static_cast<int>(scrollExact);
            scrollExact -= static_cast<float>(whole);
            ScrollTo(box, box.look.scroll + whole);
        }
        lastTick = now;
        if (box.dirty) {
            Present(box);
        }
        SDL_Delay(kPollInterval);
    }
    CloseControllers(box);
    if (controllers) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

// The box's window goes with what came for it; what came for the game is queued again, in
// order, and the game's window gets the keyboard back if it had it.
void CloseWindow(Box& box, bool gameHadKeyboard) {
    SDL_DestroyWindow(box.window);
    box.window = nullptr;
    SDL_Event event;
    SDL_PumpEvents();
    while (SDL_PollEvent(&event) != 0) {
        if (ForTheGame(box, event)) {
            box.kept.push_back(event);
        }
    }
    for (SDL_Event& kept : box.kept) {
        SDL_PushEvent(&kept);
    }
    if (gameHadKeyboard && GameShows(box)) {
        SDL_SetWindowInputFocus(box.game);
    }
}

}  // namespace

bool ShowOwnBox(SDL_Window* game, const std::string& caption, const std::string& text, UINT type,
                double scale, int* answer) {
    if (TTF_Init() != 0) {
        return false;
    }
    Box box;
    if (!OpenBoxFonts(&box.fonts, scale)) {
        TTF_Quit();
        return false;
    }
    box.game = game;
    box.choices = ChoicesFor(type);
    box.icon = IconFor(type);
    box.caption = caption;
    box.look.focused = box.choices.focused;
    const int display = game != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(game)) : 0;
    SDL_Rect screen = {0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &screen) != 0) {
        SDL_GetDisplayBounds(display, &screen);
    }
    box.layout = LayOutBox(box.choices, box.icon != BoxIcon::kNone, text,
                           MeasureBox(box.fonts, box.choices, caption, screen.w, screen.h, scale));
    const bool gameHadKeyboard = game != nullptr && SDL_GetKeyboardFocus() == game;
    const bool shown = OpenWindow(box, screen);
    if (shown) {
        Run(box);
        CloseWindow(box, gameHadKeyboard);
        *answer = box.answer;
    } else if (box.window != nullptr) {
        SDL_DestroyWindow(box.window);
    }
    SDL_FreeSurface(box.picture);
    CloseBoxFonts(&box.fonts);
    TTF_Quit();
    return shown;
}

}  // namespace native
