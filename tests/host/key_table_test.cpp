// The key table of the page and the Linux desktop (platform/key_table.h): which sources hold a
// key, GetAsyncKeyState's bits, and the window messages a press or a release gives, with
// Windows' lParam bits and its rule of system keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/key_table.h"

namespace {

using system_rules::kAltDown;
using system_rules::kControllers;
using system_rules::kKeyboard;
using system_rules::KeyTable;
using system_rules::kMouse;
using system_rules::kTouchControls;

const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
constexpr LPARAM kUp = (LPARAM{1} << 30) | (LPARAM{1} << 31) | 1;  // a key-up's bits, Alt aside

// A key table and the queue its messages go to.
class KeyTableTest : public ::testing::Test {
protected:
    // The messages posted since the last call, as Message writes them.
    std::vector<std::string> Posted() {
        std::vector<std::string> out;
        for (const MSG& msg : system_.queue) {
            EXPECT_EQ(msg.hwnd, kWindow);
            out.push_back(Message(msg.message, msg.wParam, msg.lParam));
        }
        system_.queue.clear();
        return out;
    }
    // "message wParam lParam", in hex.
    static std::string Message(UINT message, WPARAM wParam, LPARAM lParam) {
        char text[64];
        std::snprintf(text, sizeof(text), "%x %x %llx", message, static_cast<unsigned>(wParam),
                      static_cast<unsigned long long>(lParam));
        return text;
    }
    system_rules::WindowSystem system_;
    KeyTable keys_;
};

// Windows: F10 is a system key, and so is any key while Alt is held; no other is.
TEST(SystemKeys, AreF10AndAnyKeyWithAlt) {
    const struct {
        int key;
        bool alt;
        bool system;
    } rows[] = {
        {system_rules::kF10, false, true}, {system_rules::kF10, true, true},
        {VK_F4, true, true},               {'A', true, true},
        {VK_F4, false, false},             {0x78, false, false},  // F9
        {0x7A, false, false},              {VK_SPACE, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(system_rules::IsSystemKey(row.key, row.alt), row.system)
            << row.key << (row.alt ? " with Alt" : "");
    }
}

// A press, the keyboard's own repeat and the release, each with Windows' lParam: a repeat count
// of 1, Alt's bit, the previous state, the transition; with Alt held and for F10, as system keys.
TEST_F(KeyTableTest, KeysGiveTheirMessagesWithWindowsBits) {
    keys_.Press(system_, kWindow, VK_SPACE, kKeyboard, false, false);
    keys_.Press(system_, kWindow, VK_SPACE, kKeyboard, false, true);
    keys_.Release(system_, kWindow, VK_SPACE, kKeyboard, false);
    EXPECT_EQ(Posted(), (std::vector<std::string>{Message(WM_KEYDOWN, VK_SPACE, 1),
                                                  Message(WM_KEYDOWN, VK_SPACE, 1 | (1 << 30)),
                                                  Message(WM_KEYUP, VK_SPACE, kUp)}));

    keys_.Press(system_, kWindow, VK_F4, kKeyboard, true, false);
    keys_.Release(system_, kWindow, VK_F4, kKeyboard, true);
    EXPECT_EQ(Posted(), (std::vector<std::string>{Message(WM_SYSKEYDOWN, VK_F4, 1 | kAltDown),
                                                  Message(WM_SYSKEYUP, VK_F4, kUp | kAltDown)}));

    keys_.Press(system_, kWindow, system_rules::kF10, kKeyboard, false, false);
    keys_.Release(system_, kWindow, system_rules::kF10, kKeyboard, false);
    EXPECT_EQ(Posted(),
              (std::vector<std::string>{Message(WM_SYSKEYDOWN, system_rules::kF10, 1),
                                        Message(WM_SYSKEYUP, system_rules::kF10, kUp)}));
}

// GetAsyncKeyState: the high bit while down; bit 0 once, for the first read after a press, even
// when the key is up again by then; nothing for codes outside 0..255.
TEST_F(KeyTableTest, TheStateHasTheHighBitWhileDownAndBitZeroOncePerPress) {
    EXPECT_EQ(keys_.State(VK_SPACE), 0);
    keys_.Press(system_, kWindow, VK_SPACE, kKeyboard, false, false);
    EXPECT_TRUE(keys_.IsDown(VK_SPACE));
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(VK_SPACE)), 0x8001);
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(VK_SPACE)), 0x8000);
    keys_.Press(system_, kWindow, VK_SPACE, kKeyboard, false, true);  // a repeat is no new press
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(VK_SPACE)), 0x8000);
    keys_.Release(system_, kWindow, VK_SPACE, kKeyboard, false);
    EXPECT_FALSE(keys_.IsDown(VK_SPACE));
    EXPECT_EQ(keys_.State(VK_SPACE), 0);

    // A tap between two reads.
    keys_.Press(system_, kWindow, 'W', kKeyboard, false, false);
    keys_.Release(system_, kWindow, 'W', kKeyboard, false);
    EXPECT_EQ(keys_.State('W'), 1);
    EXPECT_EQ(keys_.State('W'), 0);

    // The table's ends, and beyond them.
    keys_.Press(system_, kWindow, 255, kKeyboard, false, false);
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(255)), 0x8001);
    for (int code : {-1, 0, 256, 1000}) {
        keys_.Press(system_, kWindow, code, kKeyboard, false, false);
        keys_.Release(system_, kWindow, code, kKeyboard, false);
        EXPECT_EQ(keys_.State(code), 0) << code;
        EXPECT_FALSE(keys_.IsDown(code)) << code;
    }
    EXPECT_EQ(Posted().size(), 6u);  // Space's three, W's two, and key 255's press
}

// A key is down while any source holds it: a second source's press and release of it, and the
// first's release while another holds it, give no message; the last release does.
TEST_F(KeyTableTest, AKeyIsDownWhileAnySourceHoldsIt) {
    keys_.Press(system_, kWindow, VK_LEFT, kTouchControls, false, false);
    keys_.Press(system_, kWindow, VK_LEFT, kKeyboard, false, false);
    keys_.Press(system_, kWindow, VK_LEFT, kControllers, false, false);
    EXPECT_EQ(Posted(), std::vector<std::string>{Message(WM_KEYDOWN, VK_LEFT, 1)});
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(VK_LEFT)), 0x8001);
    keys_.Release(system_, kWindow, VK_LEFT, kTouchControls, false);
    keys_.Release(system_, kWindow, VK_LEFT, kKeyboard, false);
    EXPECT_TRUE(keys_.IsDown(VK_LEFT));
    EXPECT_TRUE(Posted().empty());
    keys_.Release(system_, kWindow, VK_LEFT, kControllers, false);
    EXPECT_FALSE(keys_.IsDown(VK_LEFT));
    EXPECT_EQ(Posted(), std::vector<std::string>{Message(WM_KEYUP, VK_LEFT, kUp)});
}

// A key released on the keyboard that no source holds (pressed before the window had the
// focus) still comes up, as on Windows; a touch control or a controller lets go of nothing it
// did not hold, and the keyboard's release of a key another source holds changes nothing.
TEST_F(KeyTableTest, ReleasesOfKeysNotHeld) {
    keys_.Release(system_, kWindow, VK_DOWN, kKeyboard, true);
    EXPECT_EQ(Posted(), std::vector<std::string>{Message(WM_SYSKEYUP, VK_DOWN, kUp | kAltDown)});
    keys_.Release(system_, kWindow, VK_DOWN, kTouchControls, false);
    keys_.Release(system_, kWindow, VK_DOWN, kControllers, false);
    EXPECT_TRUE(Posted().empty());
    keys_.Press(system_, kWindow, VK_DOWN, kTouchControls, false, false);
    Posted();
    keys_.Release(system_, kWindow, VK_DOWN, kKeyboard, false);
    EXPECT_TRUE(keys_.IsDown(VK_DOWN));
    EXPECT_TRUE(Posted().empty());
}

// The left button: its messages at the place in the client area (MK_LBUTTON while down), and
// VK_LBUTTON in the table; a release comes even for a press elsewhere.
TEST_F(KeyTableTest, TheLeftButtonGivesItsMessagesAtItsPlace) {
    keys_.PressButton(system_, kWindow, 799, 599);
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(VK_LBUTTON)), 0x8001);
    keys_.ReleaseButton(system_, kWindow, 12, 0);
    EXPECT_EQ(keys_.State(VK_LBUTTON), 0);
    keys_.ReleaseButton(system_, kWindow, 0, 34);
    EXPECT_EQ(Posted(), (std::vector<std::string>{
                            Message(system_rules::kLeftButtonDown, system_rules::kLeftButtonHeld,
                                    (599 << 16) | 799),
                            Message(system_rules::kLeftButtonUp, 0, 12),
                            Message(system_rules::kLeftButtonUp, 0, 34 << 16)}));
    // A second press while down is a press the window sees, but no new press for the table.
    keys_.PressButton(system_, kWindow, 1, 2);
    keys_.State(VK_LBUTTON);
    keys_.PressButton(system_, kWindow, 1, 2);
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(VK_LBUTTON)), 0x8000);
    EXPECT_EQ(Posted().size(), 2u);
}

// With no window the table still keeps the keys; no message goes anywhere.
TEST_F(KeyTableTest, WithNoWindowOnlyTheTableChanges) {
    keys_.Press(system_, nullptr, VK_SPACE, kKeyboard, false, false);
    keys_.PressButton(system_, nullptr, 5, 5);
    EXPECT_TRUE(keys_.IsDown(VK_SPACE));
    EXPECT_TRUE(keys_.IsDown(VK_LBUTTON));
    keys_.Release(system_, nullptr, VK_SPACE, kKeyboard, false);
    keys_.Release(system_, nullptr, 'Q', kKeyboard, false);
    keys_.ReleaseButton(system_, nullptr, 5, 5);
    EXPECT_FALSE(keys_.IsDown(VK_SPACE));
    EXPECT_FALSE(keys_.IsDown(VK_LBUTTON));
    EXPECT_TRUE(system_.queue.empty());
}

// Focus lost: what the named sources held counts as up, without messages; what other sources
// hold stays down, and a press not yet read is still told.
TEST_F(KeyTableTest, ForgettingLetsGoOfASourcesKeysWithoutMessages) {
    keys_.Press(system_, kWindow, VK_SPACE, kKeyboard, false, false);
    keys_.Press(system_, kWindow, VK_RIGHT, kKeyboard, false, false);
    keys_.Press(system_, kWindow, VK_RIGHT, kTouchControls, false, false);
    keys_.PressButton(system_, kWindow, 5, 5);
    keys_.Press(system_, kWindow, VK_UP, kControllers, false, false);
    Posted();
    keys_.Forget(kKeyboard | kMouse);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(keys_.State(VK_SPACE), 1);
    EXPECT_EQ(keys_.State(VK_LBUTTON), 1);
    EXPECT_EQ(static_cast<uint16_t>(keys_.State(VK_RIGHT)), 0x8001);
    EXPECT_TRUE(keys_.IsDown(VK_UP));
    // The touch control still holds Right: the keyboard's press of it changes nothing.
    keys_.Press(system_, kWindow, VK_RIGHT, kKeyboard, false, false);
    EXPECT_TRUE(Posted().empty());
    keys_.PressButton(system_, kWindow, 5, 5);
    keys_.Press(system_, kWindow, 255, kKeyboard, false, false);
    Posted();
    keys_.ForgetAll();
    for (int key = 0; key < 256; ++key) {
        EXPECT_FALSE(keys_.IsDown(key)) << key;
    }
    EXPECT_TRUE(Posted().empty());
}

// A source holds a key or lets go of it as wanted: a change gives the key's messages as any
// press or release does, and no change gives nothing; the others' keys are left alone.
TEST_F(KeyTableTest, ASourceHoldsAKeyOrLetsGoOfItAsWanted) {
    keys_.Press(system_, kWindow, VK_ESCAPE, kKeyboard, false, false);
    Posted();
    keys_.Hold(system_, kWindow, VK_LEFT, kControllers, true);
    keys_.Hold(system_, kWindow, VK_LEFT, kControllers, true);
    keys_.Hold(system_, kWindow, VK_ESCAPE, kControllers, true);
    keys_.Hold(system_, kWindow, VK_SPACE, kControllers, false);
    keys_.Hold(system_, kWindow, 300, kControllers, true);
    EXPECT_EQ(Posted(), std::vector<std::string>{Message(WM_KEYDOWN, VK_LEFT, 1)});
    keys_.Hold(system_, kWindow, VK_LEFT, kControllers, false);
    keys_.Hold(system_, kWindow, VK_LEFT, kControllers, false);
    keys_.Hold(system_, kWindow, VK_ESCAPE, kControllers, false);
    EXPECT_EQ(Posted(), std::vector<std::string>{Message(WM_KEYUP, VK_LEFT, kUp)});
    EXPECT_TRUE(keys_.IsDown(VK_ESCAPE));  // the keyboard's
    EXPECT_FALSE(keys_.IsDown(300));
}

}  // namespace
