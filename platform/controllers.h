// Game controllers as the game's keys, written once for the sides that read controllers (the
// page's Gamepad API, the Linux desktop's): the D-pad and the left stick are the arrows, the
// bottom face button (A) is Space, Start is Escape. A side reads its pads into PadState records
// once a frame and hands them to Apply, which holds their keys in its key table. The game's
// sources never include this.
#pragma once

#include <cstdint>

#include "platform/key_table.h"

namespace player_rules {

// Buttons by their place in the standard layout (the Gamepad API's numbering), as bits.
constexpr uint32_t kButtonA = 1u << 0;  // the bottom face button
constexpr uint32_t kButtonStart = 1u << 9;
constexpr uint32_t kButtonUp = 1u << 12;
constexpr uint32_t kButtonDown = 1u << 13;
constexpr uint32_t kButtonLeft = 1u << 14;
constexpr uint32_t kButtonRight = 1u << 15;

// How far the left stick must lean (of 1) to count as an arrow.
constexpr float kStickThreshold = 0.5f;

// One pad now: the buttons held, and the left stick from -1 to 1 (right and down positive).
struct PadState {
    uint32_t buttons;
    float stickX;
    float stickY;
};

// The game keys a controller gives, in the order of Poll's bits: bit i is kControllerKeys[i].
constexpr int kControllerKeys[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_SPACE, VK_ESCAPE};

struct ControllerMapping {
    ControllerMapping();

    bool boxClosed;
    uint32_t ignored;  // keys held through a box's end, until they are let go

    // The game keys any of `count` pads holds, as bits over kControllerKeys.
    uint32_t Poll(const PadState* pads, int count);
    // Polls the pads and holds their keys in the table, the controllers as their source: what
    // that changes comes as the keys' messages to `window`.
    void Apply(system_rules::KeyTable& keys, system_rules::WindowSystem& system, HWND window,
               const PadState* pads, int count);
    // A message box has closed: whatever a pad holds at the next poll (the button that answered
    // it, say) acts only once it has been let go, as the box took that press.
    void BoxClosed();
};

}  // namespace player_rules
