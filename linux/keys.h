// Windows' virtual-key codes for SDL's scancodes: the keys the game reads (the arrows, Space,
// Escape, W A S D), the rest of a US keyboard's letters, digits, function and editing keys, and
// the modifiers (either side as the side-less code, as GetAsyncKeyState answers for it).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace native {

struct KeyName {
    SDL_Scancode scancode;
    uint8_t virtualKey;
};

constexpr KeyName kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_LSHIFT, 0x10}, {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LCTRL, 0x11}, {SDL_SCANCODE_RCTRL, 0x11}, {SDL_SCANCODE_LALT, 0x12},
    {SDL_SCANCODE_RALT, 0x12}, {SDL_SCANCODE_PAUSE, 0x13}, {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23}, {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'}, {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'}, {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_6, '6'}, {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'}, {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_B, 'B'},
    {SDL_SCANCODE_C, 'C'}, {SDL_SCANCODE_D, 'D'}, {SDL_SCANCODE_E, 'E'}, {SDL_SCANCODE_F, 'F'},
    {SDL_SCANCODE_G, 'G'}, {SDL_SCANCODE_H, 'H'}, {SDL_SCANCODE_I, 'I'}, {SDL_SCANCODE_J, 'J'},
    {SDL_SCANCODE_K, 'K'}, {SDL_SCANCODE_L, 'L'}, {SDL_SCANCODE_M, 'M'}, {SDL_SCANCODE_N, 'N'},
    {SDL_SCANCODE_O, 'O'}, {SDL_SCANCODE_P, 'P'}, {SDL_SCANCODE_Q, 'Q'}, {SDL_SCANCODE_R, 'R'},
    {SDL_SCANCODE_S, 'S'}, {SDL_SCANCODE_T, 'T'}, {SDL_SCANCODE_U, 'U'}, {SDL_SCANCODE_V, 'V'},
    {SDL_SCANCODE_W, 'W'}, {SDL_SCANCODE_X, 'X'}, {SDL_SCANCODE_Y, 'Y'}, {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_F1, 0x70}, {SDL_SCANCODE_F2, 0x71}, {SDL_SCANCODE_F3, 0x72},
    {SDL_SCANCODE_F4, 0x73}, {SDL_SCANCODE_F5, 0x74}, {SDL_SCANCODE_F6, 0x75},
    {SDL_SCANCODE_F7, 0x76}, {SDL_SCANCODE_F8, 0x77}, {SDL_SCANCODE_F9, 0x78},
    {SDL_SCANCODE_F10, 0x79}, {SDL_SCANCODE_F11, 0x7A}, {SDL_SCANCODE_F12, 0x7B},
};

// The virtual key of a scancode; 0 for one with none.
inline uint8_t VirtualKeyOf(SDL_Scancode scancode) {
    for (const KeyName& key : kKeys) {
        if (key.scancode == scancode) {
            return key.virtualKey;
        }
    }
    return 0;
}

}  // namespace native
