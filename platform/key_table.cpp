// The key table and the key messages (key_table.h).
#include "platform/key_table.h"

namespace system_rules {

namespace {

static_assert((kKeyboard | kTouchControls | kControllers | kMouse) == 0xF,
              "each source is a bit of its own");

// The system reports these itself, so that their releases arrive even for presses it gave
// elsewhere; the touch controls and the controllers are the side's own.
constexpr uint8_t kSystemSources = kKeyboard | kMouse;

bool IsKey(int virtualKey) {
    return virtualKey > 0 && virtualKey <= 255;
}

// A key message: a repeat count of 1, Alt's bit, the previous state and the transition.
void PostKey(WindowSystem& system, HWND window, int virtualKey, bool down, bool wasDown,
             bool altHeld) {
    if (window == nullptr) {
        return;
    }
    const bool systemKey = IsSystemKey(virtualKey, altHeld);
    const UINT message = down ? (systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN)
                              : (systemKey ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM data = 1;
    if (altHeld) {
        data |= kAltDown;
    }
    if (wasDown) {
        data |= kWasDown;
    }
    if (!down) {
        data |= kGoingUp;
    }
    PostToQueue(system, MakeMessage(window, message, static_cast<WPARAM>(virtualKey), data));
}

void PostButton(WindowSystem& system, HWND window, bool down, int x, int y) {
    if (window == nullptr) {
        return;
    }
    const LPARAM place = static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
    PostToQueue(system, MakeMessage(window, down ? kLeftButtonDown : kLeftButtonUp,
                                    down ? kLeftButtonHeld : 0, place));
}

}  // namespace

bool IsSystemKey(int virtualKey, bool altHeld) {
    return altHeld || virtualKey == kF10;
}

bool KeyTable::IsDown(int virtualKey) const {
    return IsKey(virtualKey) && held[virtualKey] != 0;
}

SHORT KeyTable::State(int virtualKey) {
    if (!IsKey(virtualKey)) {
        return 0;
    }
    const bool wasPressed = pressed[virtualKey];
    pressed[virtualKey] = false;
    return static_cast<SHORT>((held[virtualKey] != 0 ? 0x8000 : 0) | (wasPressed ? 1 : 0));
}

void KeyTable::Press(WindowSystem& system, HWND window, int virtualKey, uint8_t source,
                     bool altHeld, bool repeat) {
    if (!IsKey(virtualKey)) {
        return;
    }
    const bool wasDown = held[virtualKey] != 0;
    if (!wasDown) {
        pressed[virtualKey] = true;
    }
    held[virtualKey] |= source;
    // Another source's press of a key already down changes nothing the window can see.
    if (wasDown && !repeat) {
        return;
    }
    PostKey(system, window, virtualKey, true, wasDown, altHeld);
}

void KeyTable::Release(WindowSystem& system, HWND window, int virtualKey, uint8_t source,
                       bool altHeld) {
    if (!IsKey(virtualKey)) {
        return;
    }
    if ((held[virtualKey] & source) == 0) {
        if (held[virtualKey] == 0 && (source & kSystemSources) != 0) {
            PostKey(system, window, virtualKey, false, true, altHeld);
        }
        return;
    }
    held[virtualKey] = static_cast<uint8_t>(held[virtualKey] & ~source);
    if (held[virtualKey] == 0) {
        PostKey(system, window, virtualKey, false, true, altHeld);
    }
}

void KeyTable::PressButton(WindowSystem& system, HWND window, int x, int y) {
    if (held[VK_LBUTTON] == 0) {
        pressed[VK_LBUTTON] = true;
    }
    held[VK_LBUTTON] |= kMouse;
    PostButton(system, window, true, x, y);
}

void KeyTable::ReleaseButton(WindowSystem& system, HWND window, int x, int y) {
    held[VK_LBUTTON] = static_cast<uint8_t>(held[VK_LBUTTON] & ~kMouse);
    PostButton(system, window, false, x, y);
}

void KeyTable::HoldOnly(WindowSystem& system, HWND window, uint8_t source, const int* keys,
                        int count, uint32_t heldBits) {
    for (int i = 0; i < count; ++i) {
        const bool wanted = ((heldBits >> i) & 1u) != 0;
        const bool holding = IsKey(keys[i]) && (held[keys[i]] & source) != 0;
        if (wanted && !holding) {
            Press(system, window, keys[i], source, false, false);
        } else if (!wanted && holding) {
            Release(system, window, keys[i], source, false);
        }
    }
}

void KeyTable::Forget(uint8_t sources) {
    for (int key = 0; key < 256; ++key) {
        held[key] = static_cast<uint8_t>(held[key] & ~sources);
    }
}

void KeyTable::ForgetAll() {
    Forget(kKeyboard | kTouchControls | kControllers | kMouse);
}

}  // namespace system_rules
