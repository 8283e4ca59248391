// Game pads through SDL's game controllers (its mapping database, built in and from
// SDL_GAMECONTROLLERCONFIG): opened as they are plugged in, closed as they go, and read once a
// frame into the key table through the shared mapping (platform/controllers.h). desktop.cpp
// starts them and hands them their device events; SwapBuffers polls them; the paused wait sets
// their events aside.
#include <cstdio>

#include "linux/internal.h"

namespace native {

namespace {

constexpr int kMostPads = 8;

struct Pads {
    bool started = false;
    SDL_GameController* open[kMostPads] = {};
};

Pads& ThePads() {
    static Pads pads;
    return pads;
}

bool IsOpen(SDL_JoystickID instance) {
    for (SDL_GameController* pad : ThePads().open) {
        if (pad != nullptr &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == instance) {
            return true;
        }
    }
    return false;
}

float StickOf(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    const float value = SDL_GameControllerGetAxis(pad, axis) / 32767.0f;
    return value < -1.0f ? -1.0f : value;
}

}  // namespace

void StartPads() {
    Pads& pads = ThePads();
    if (pads.started) {
        return;
    }
    // Without pads the game plays on: the keyboard and mouse need none of this.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "kelvo: no game pads: %s\n", SDL_GetError());
        return;
    }
    pads.started = true;
    FindPads();
}

// Every pad SDL has a mapping for and that is not open yet is opened; those gone are closed.
// (A device event calls this, and the end of a pause, when device events were set aside.)
void FindPads() {
    Pads& pads = ThePads();
    if (!pads.started) {
        return;
    }
    for (SDL_GameController*& pad : pads.open) {
        if (pad != nullptr && !SDL_GameControllerGetAttached(pad)) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
    }
    const int devices = SDL_NumJoysticks();
    for (int device = 0; device < devices; ++device) {
        if (!SDL_IsGameController(device) || IsOpen(SDL_JoystickGetDeviceInstanceID(device))) {
            continue;
        }
        for (SDL_GameController*& pad : pads.open) {
            if (pad == nullptr) {
                pad = SDL_GameControllerOpen(device);
                break;
            }
        }
    }
}

void PollPads() {
    Pads& pads = ThePads();
    if (!pads.started) {
        return;
    }
    player_rules::PadState states[kMostPads];
    int count = 0;
    struct Button {
        SDL_GameControllerButton button;
        uint32_t bit;
    };
    static const Button kButtons[] = {
        {SDL_CONTROLLER_BUTTON_A, player_rules::kButtonA},
        {SDL_CONTROLLER_BUTTON_START, player_rules::kButtonStart},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, player_rules::kButtonUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, player_rules::kButtonDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, player_rules::kButtonLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, player_rules::kButtonRight},
    };
    for (SDL_GameController* pad : pads.open) {
        if (pad == nullptr) {
            continue;
        }
        player_rules::PadState& state = states[count++];
        state.buttons = 0;
        for (const Button& button : kButtons) {
            if (SDL_GameControllerGetButton(pad, button.button) != 0) {
                state.buttons |= button.bit;
            }
        }
        state.stickX = StickOf(pad, SDL_CONTROLLER_AXIS_LEFTX);
        state.stickY = StickOf(pad, SDL_CONTROLLER_AXIS_LEFTY);
    }
    Side().controllers.Apply(Side().keys, Side().windowSystem, TheDesktop().owner, states, count);
}

void SetPadEventsAside(bool aside) {
    if (!ThePads().started) {
        return;
    }
    // SDL's wait for events polls every millisecond while pads send events; set aside, they
    // leave it to sleep until the desktop has news.
    const int state = aside ? SDL_IGNORE : SDL_ENABLE;
    SDL_GameControllerEventState(state);
    SDL_JoystickEventState(state);
    if (!aside) {
        SDL_GameControllerUpdate();
        FindPads();  // plugged in or out meanwhile, unannounced
    }
}

}  // namespace native
