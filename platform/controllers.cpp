// Game controllers as the game's keys (controllers.h).
#include "platform/controllers.h"

namespace player_rules {

namespace {

// The keys one pad holds, as Poll's bits.
uint32_t KeysOf(const PadState& pad) {
    const bool held[kControllerKeyCount] = {
        (pad.buttons & kButtonLeft) != 0 || pad.stickX < -kStickThreshold,
        (pad.buttons & kButtonUp) != 0 || pad.stickY < -kStickThreshold,
        (pad.buttons & kButtonRight) != 0 || pad.stickX > kStickThreshold,
        (pad.buttons & kButtonDown) != 0 || pad.stickY > kStickThreshold,
        (pad.buttons & kButtonA) != 0,
        (pad.buttons & kButtonStart) != 0,
    };
    uint32_t keys = 0;
    for (int i = 0; i < kControllerKeyCount; ++i) {
        if (held[i]) {
            keys |= 1u << i;
        }
    }
    return keys;
}

}  // namespace

uint32_t ControllerMapping::Poll(const PadState* pads, int count) {
    uint32_t keys = 0;
    for (int i = 0; i < count; ++i) {
        keys |= KeysOf(pads[i]);
    }
    if (boxClosed) {
        boxClosed = false;
        ignored = keys;
    }
    ignored &= keys;  // a key let go counts again from its next press
    return keys & ~ignored;
}

void ControllerMapping::Apply(system_rules::KeyTable& keys, system_rules::WindowSystem& system,
                              HWND window, const PadState* pads, int count) {
    keys.HoldOnly(system, window, system_rules::kControllers, kControllerKeys,
                  kControllerKeyCount, Poll(pads, count));
}

void ControllerMapping::BoxClosed() {
    boxClosed = true;
}

}  // namespace player_rules
