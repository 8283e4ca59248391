// Game controllers as the game's keys (controllers.h).
#include "platform/controllers.h"

namespace player_rules {

namespace {

bool Holds(const PadState& pad, uint32_t button) {
    return (pad.buttons & button) != 0;
}

// The keys one pad holds, as Poll's bits.
uint32_t KeysOf(const PadState& pad) {
    // The order must match kControllerKeys, since position i becomes bit i. The comparisons are
    // strict, so a stick at exactly 0.5 gives no arrow, while one at 0.7, 0.7 gives both Right and
    // Down.
    const bool held[] = {
        Holds(pad, kButtonLeft) || pad.stickX < -kStickThreshold,
        Holds(pad, kButtonUp) || pad.stickY < -kStickThreshold,
        Holds(pad, kButtonRight) || pad.stickX > kStickThreshold,
        Holds(pad, kButtonDown) || pad.stickY > kStickThreshold,
        Holds(pad, kButtonA),
        Holds(pad, kButtonStart),
    };
    uint32_t keys = 0;
    uint32_t bit = 1;
    for (bool isHeld : held) {
        if (isHeld) {
            keys |= bit;
        }
        bit <<= 1;
    }
    return keys;
}

}  // namespace

ControllerMapping::ControllerMapping() : boxClosed(false), ignored(0) {}

uint32_t ControllerMapping::Poll(const PadState* pads, int count) {
    uint32_t keys = 0;
    for (int i = 0; i < count; ++i) {
        keys |= KeysOf(pads[i]);
    }
    // The box's end takes effect at the next poll, because only then is it known what the pads
    // hold. With Space (bit 4) down, ignored becomes 16 and Poll gives 0 until a poll without it
    // clears that bit; the press after that gives 16.
    if (boxClosed) {
        boxClosed = false;
        ignored = keys;
    }
    ignored &= keys;  // a key let go counts again from its next press
    return keys & ~ignored;
}

void ControllerMapping::Apply(system_rules::KeyTable& keys, system_rules::WindowSystem& system,
                              HWND window, const PadState* pads, int count) {
    const uint32_t wanted = Poll(pads, count);
    uint32_t bit = 1;
    for (int key : kControllerKeys) {
        // Every key is passed on, wanted or not, because a key that is no longer wanted must be
        // released.
        keys.Hold(system, window, key, system_rules::kControllers, (wanted & bit) != 0);
        bit <<= 1;
    }
}

void ControllerMapping::BoxClosed() {
    boxClosed = true;
}

}  // namespace player_rules
