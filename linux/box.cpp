// The side's own message box: a window of its own over the game's, drawn in software on SDL's
// window surface (the game's OpenGL context is never touched), answered as a Windows box is with
// the keyboard and the mouse, and by touch and with any game controller (box_input.cpp). It holds
// the program until it is answered; the game's window gets no input meanwhile. desktop.cpp's
// ShowBox calls it.
#include "linux/box.h"

#include <algorithm>
#include <string>

#include "linux/box_state.h"

namespace native {

namespace {

constexpr float kStickLinesPerSecond = 30.0f;  // a controller's stick at full tilt
// How often the box looks for input, in milliseconds. It polls: while a program waits in
// SDL_WaitEventTimeout, SDL 2.26 wakes it with an X event sent to its window over a second
// connection, and if that window is destroyed before the X server reads the request (the box's
// own, right after an answer, on a busy machine), the error ends the program (exit code 1).
constexpr Uint32 kPollInterval = 10;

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
