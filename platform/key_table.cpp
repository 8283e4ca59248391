// The key table and the key messages (key_table.h).
#include "platform/key_table.h"

namespace system_rules {

namespace {

// (Four bits that add up to 15 are the four bits of 15.)
static_assert(kKeyboard + kTouchControls + kControllers + kMouse == 0xF,
              "each source is a bit of its own");
constexpr uint8_t kAllSources = kKeyboard | kTouchControls | kControllers | kMouse;

// The system reports these itself, so that their releases arrive even for presses it gave
// elsewhere; the touch controls and the controllers are the side's own.
constexpr uint8_t kSystemSources = kKeyboard | kMouse;

bool IsKey(int virtualKey) {
    // Guards the indexing of held and pressed; 0 is refused as no key.
    return virtualKey > 0 && virtualKey < kKeyCount;
}

bool AnyBit(uint32_t bits, uint32_t mask) {
    return (bits & mask) != 0;
}

// A key message: a repeat count of 1, Alt's bit, the previous state and the transition.
void PostKey(WindowSystem& system, HWND window, int virtualKey, bool down, bool wasDown,
             bool altHeld) {
    // Without a window there is nobody to tell, but the callers have already updated the table, so
    // polling still sees the key.
    if (window == nullptr) {
        return;
    }
    const bool systemKey = IsSystemKey(virtualKey, altHeld);
    const UINT message = down ? (systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN)
                              : (systemKey ? WM_SYSKEYUP : WM_KEYUP);
    // A first press carries just the count of 1, a repeat adds kWasDown, and a release has both
    // kWasDown and kGoingUp.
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
    // x goes in the low 16 bits and y in the next 16. The masks keep a negative x out of y's half:
    // -1, 2 gives 0x2FFFF.
    const LPARAM place = static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
    PostToQueue(system, MakeMessage(window, down ? kLeftButtonDown : kLeftButtonUp,
                                    down ? kLeftButtonHeld : 0, place));
}

}  // namespace

bool IsSystemKey(int virtualKey, bool altHeld) {
    return altHeld || virtualKey == kF10;
}

bool KeyTable::IsDown(int virtualKey) const {
    return IsKey(virtualKey) && AnyBit(held[virtualKey], kAllSources);
}

SHORT KeyTable::State(int virtualKey) {
    if (!IsKey(virtualKey)) {
        return 0;
    }
    // Reading uses up the press mark. A key pressed and let go between two polls gives 1 and then
    // 0; one still held gives the down bit with 1, then the down bit alone.
    const bool wasPressed = pressed[virtualKey];
    pressed[virtualKey] = false;
    return static_cast<SHORT>((IsDown(virtualKey) ? 0x8000 : 0) | (wasPressed ? 1 : 0));
}

void KeyTable::Press(WindowSystem& system, HWND window, int virtualKey, uint8_t source,
                     bool altHeld, bool repeat) {
    if (!IsKey(virtualKey)) {
        return;
    }
    // Taken before the source's bit is set, as afterwards the key would always seem to have been
    // down.
    const bool wasDown = IsDown(virtualKey);
    if (!wasDown) {
        pressed[virtualKey] = true;
    }
    held[virtualKey] |= source;
    // Another source's press of a key already down changes nothing the window can see.
    if (wasDown && !repeat) {
        return;
    }
    // Reached for a key that was up, or for a repeat, which wasDown marks as such in the message.
    PostKey(system, window, virtualKey, true, wasDown, altHeld);
}

void KeyTable::Release(WindowSystem& system, HWND window, int virtualKey, uint8_t source,
                       bool altHeld) {
    if (!IsKey(virtualKey)) {
        return;
    }
    // This source does not hold the key. If another does, the key stays down and nothing is
    // posted; if none does, only the keyboard or the mouse still gets its release posted.
    if (!AnyBit(held[virtualKey], source)) {
        if (!IsDown(virtualKey) && AnyBit(source, kSystemSources)) {
            PostKey(system, window, virtualKey, false, true, altHeld);
        }
        return;
    }
    // With Left held by keyboard and controller, letting go of one only clears its bit; the
    // release is posted when the last one lets go.
    held[virtualKey] = static_cast<uint8_t>(held[virtualKey] & ~source);
    if (!IsDown(virtualKey)) {
        PostKey(system, window, virtualKey, false, true, altHeld);
    }
}

void KeyTable::PressButton(WindowSystem& system, HWND window, int x, int y) {
    if (!IsDown(VK_LBUTTON)) {
        pressed[VK_LBUTTON] = true;
    }
    held[VK_LBUTTON] |= kMouse;
    // Posted even if the button was already down, unlike a second source's press of a key.
    PostButton(system, window, true, x, y);
}

void KeyTable::ReleaseButton(WindowSystem& system, HWND window, int x, int y) {
    held[VK_LBUTTON] = static_cast<uint8_t>(held[VK_LBUTTON] & ~kMouse);
    PostButton(system, window, false, x, y);
}

void KeyTable::Hold(WindowSystem& system, HWND window, int virtualKey, uint8_t source,
                    bool wanted) {
    // Compares with this source's own bit, so a call each frame posts nothing while the wish stays
    // the same. An invalid key counts as not held, and Press then turns it away.
    const bool holding = IsKey(virtualKey) && AnyBit(held[virtualKey], source);
    if (wanted && !holding) {
        Press(system, window, virtualKey, source, false, false);
    } else if (!wanted && holding) {
        Release(system, window, virtualKey, source, false);
    }
}

void KeyTable::Forget(uint8_t sources) {
    for (uint8_t& bits : held) {
        // Clears the bits without posting releases, so the window is not told. The press marks
        // stay, and State can still report an earlier press once.
        bits = static_cast<uint8_t>(bits & ~sources);
    }
}

void KeyTable::ForgetAll() {
    Forget(kAllSources);
}

}  // namespace system_rules
