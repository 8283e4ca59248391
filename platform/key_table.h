// The key table of the sides whose input is not Windows' own (the page, the Linux desktop),
// written once: which sources hold each virtual key, GetAsyncKeyState's answer, and the window
// messages a press or a release gives, in Windows' order and with its lParam bits. The sides turn
// their events into these calls (platform/program_user32.cpp reads the table); the game's sources
// never include this.
#pragma once

#include <cstdint>

#include "platform/window_rules.h"

namespace system_rules {

// Where a press comes from. A key is down while any source holds it.
enum KeySource : uint8_t {
    kKeyboard = 1,
    kTouchControls = 2,
    kControllers = 4,
    kMouse = 8,
};

// Windows' values that the game's own declarations leave out.
constexpr UINT kLeftButtonDown = 0x0201;    // WM_LBUTTONDOWN
constexpr UINT kLeftButtonUp = 0x0202;      // WM_LBUTTONUP
constexpr WPARAM kLeftButtonHeld = 0x0001;  // MK_LBUTTON
constexpr int kF10 = 0x79;                  // VK_F10

// lParam's bits of a key message besides the repeat count of 1 and Alt (kAltDown).
constexpr LPARAM kWasDown = LPARAM{1} << 30;
constexpr LPARAM kGoingUp = LPARAM{1} << 31;

// Windows makes a key a system key (WM_SYSKEYDOWN, WM_SYSKEYUP) when Alt is held, and F10
// always: it opens a window's menu.
bool IsSystemKey(int virtualKey, bool altHeld);

// Virtual keys are 1 to 255.
constexpr int kKeyCount = 256;

struct KeyTable {
    uint8_t held[kKeyCount] = {};   // per virtual key: the sources that hold it
    bool pressed[kKeyCount] = {};   // went down since GetAsyncKeyState last asked about it

    bool IsDown(int virtualKey) const;
    // GetAsyncKeyState: the high bit while down; bit 0 once per press, for the first read after
    // it. 0 for a code outside 0..255.
    SHORT State(int virtualKey);

    // A source presses or releases a key (`repeat`: the keyboard's own repeat of a held key),
    // with Alt held or not. A press or release that changes whether the key is down comes as
    // the key's message to `window` (none for a null window); a repeat comes as another key-down.
    // A release from the keyboard of a key that no source holds (pressed before the window had
    // the focus) still gives its key-up, as on Windows; the side's own sources give none.
    void Press(WindowSystem& system, HWND window, int virtualKey, uint8_t source, bool altHeld,
               bool repeat);
    void Release(WindowSystem& system, HWND window, int virtualKey, uint8_t source, bool altHeld);
    // The mouse's left button at a place in the client area: its button messages, and
    // VK_LBUTTON in the table. A release gives WM_LBUTTONUP even when the press was elsewhere.
    void PressButton(WindowSystem& system, HWND window, int x, int y);
    void ReleaseButton(WindowSystem& system, HWND window, int x, int y);
    // Has one source hold a key or let go of it, as `wanted`: a press or a release as above
    // where that changes what the source holds, else nothing.
    void Hold(WindowSystem& system, HWND window, int virtualKey, uint8_t source, bool wanted);
    // What `sources` held counts as up, without messages: a release where the side cannot see it
    // (another window has the focus) never arrives. A press not yet read stays told.
    void Forget(uint8_t sources);
    // What every source held counts as up, likewise.
    void ForgetAll();
};

}  // namespace system_rules
