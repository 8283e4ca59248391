// The side's own message box while it is up: its record, and how its events are taken
// (box_input.cpp). box.cpp opens and runs the box on these.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "linux/box_draw.h"

namespace native {

constexpr int kMaxBoxControllers = 8;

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
    SDL_GameController* controllers[kMaxBoxControllers] = {};
    std::vector<SDL_Event> kept;  // for the game, once the box is gone
};

// Opens the controller at a device index for the box's life, where SDL maps it as one.
void OpenController(Box& box, int device);
void CloseControllers(Box& box);
// The text scrolled to `scroll` pixels from its top, as far as it goes.
void ScrollTo(Box& box, int scroll);
// Whether an event that came while the box is up is the game's, to have once the box is gone.
bool ForTheGame(const Box& box, const SDL_Event& event);
// An event while the box is up: the player's input answers it (box.answer), the box's own
// window's events are its own, and the rest is kept for the game (box.kept), in order.
void Take(Box& box, const SDL_Event& event);

}  // namespace native
