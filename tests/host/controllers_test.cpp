// Game controllers as the game's keys (platform/controllers.h): each binding, several pads at
// once, and a button held through a message box's end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/controllers.h"

namespace {

using player_rules::ControllerMapping;
using player_rules::PadState;

constexpr uint32_t kLeft = 1u << 0;
constexpr uint32_t kUp = 1u << 1;
constexpr uint32_t kRight = 1u << 2;
constexpr uint32_t kDown = 1u << 3;
constexpr uint32_t kSpace = 1u << 4;
constexpr uint32_t kEscape = 1u << 5;

// The stick's first position beyond half way.
const float kJustPast = std::nextafter(0.5f, 1.0f);

uint32_t PollOne(ControllerMapping& mapping, PadState pad) {
    return mapping.Poll(&pad, 1);
}

const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

// Applied, each binding holds its own key in the table, with the key's messages.
TEST(ControllerMapping, AppliedEachBindingHoldsItsKeyInTheTable) {
    const struct {
        uint32_t button;
        WPARAM key;
    } rows[] = {
        {player_rules::kButtonLeft, VK_LEFT}, {player_rules::kButtonUp, VK_UP},
        {player_rules::kButtonRight, VK_RIGHT}, {player_rules::kButtonDown, VK_DOWN},
        {player_rules::kButtonA, VK_SPACE}, {player_rules::kButtonStart, VK_ESCAPE},
    };
    for (const auto& row : rows) {
        system_rules::WindowSystem system;
        system_rules::KeyTable keys;
        ControllerMapping mapping;
        const PadState pad = {row.button, 0.0f, 0.0f};
        mapping.Apply(keys, system, kWindow, &pad, 1);
        mapping.Apply(keys, system, kWindow, &pad, 0);
        ASSERT_EQ(system.queue.size(), 2u) << row.key;
        EXPECT_EQ(system.queue[0].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(system.queue[0].wParam, row.key);
        EXPECT_EQ(system.queue[1].message, static_cast<UINT>(WM_KEYUP));
        EXPECT_EQ(system.queue[1].wParam, row.key);
    }
}

// The controllers hold their keys beside the other sources: each press and release the
// controllers make comes as the key's message, and a key another source holds stays down.
TEST(ControllerMapping, AppliedThePadsHoldTheirKeysBesideOtherSources) {
    const HWND window = kWindow;
    system_rules::WindowSystem system;
    system_rules::KeyTable keys;
    ControllerMapping mapping;
    keys.Press(system, window, VK_SPACE, system_rules::kKeyboard, false, false);
    PadState pads[2] = {{player_rules::kButtonA | player_rules::kButtonStart, -1.0f, -1.0f},
                        {player_rules::kButtonRight | player_rules::kButtonDown, 0.0f, 0.0f}};
    mapping.Apply(keys, system, window, pads, 2);
    std::vector<WPARAM> pressed;
    for (const MSG& msg : system.queue) {
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
        pressed.push_back(msg.wParam);
    }
    EXPECT_EQ(pressed, (std::vector<WPARAM>{VK_SPACE, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN,
                                            VK_ESCAPE}));
    system.queue.clear();
    mapping.Apply(keys, system, window, pads, 0);
    std::vector<WPARAM> released;
    for (const MSG& msg : system.queue) {
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
        released.push_back(msg.wParam);
    }
    EXPECT_EQ(released, (std::vector<WPARAM>{VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_ESCAPE}));
    EXPECT_TRUE(keys.IsDown(VK_SPACE));  // the keyboard's
    keys.Release(system, window, VK_SPACE, system_rules::kKeyboard, false);
    EXPECT_FALSE(keys.IsDown(VK_SPACE));
}

// The D-pad and the left stick beyond half way are the arrows, the bottom face button Space,
// Start Escape; the other buttons and the stick up to half way are nothing.
TEST(ControllerMapping, EachBindingGivesItsKey) {
    const struct {
        const char* name;
        PadState pad;
        uint32_t keys;
    } rows[] = {
        {"nothing", {0, 0.0f, 0.0f}, 0},
        {"A", {player_rules::kButtonA, 0.0f, 0.0f}, kSpace},
        {"Start", {player_rules::kButtonStart, 0.0f, 0.0f}, kEscape},
        {"D-pad left", {player_rules::kButtonLeft, 0.0f, 0.0f}, kLeft},
        {"D-pad up", {player_rules::kButtonUp, 0.0f, 0.0f}, kUp},
        {"D-pad right", {player_rules::kButtonRight, 0.0f, 0.0f}, kRight},
        {"D-pad down", {player_rules::kButtonDown, 0.0f, 0.0f}, kDown},
        {"every other button", {~(player_rules::kButtonA | player_rules::kButtonStart |
                                  player_rules::kButtonLeft | player_rules::kButtonUp |
                                  player_rules::kButtonRight | player_rules::kButtonDown),
                                0.0f, 0.0f},
         0},
        {"stick left", {0, -1.0f, 0.0f}, kLeft},
        {"stick right", {0, 1.0f, 0.0f}, kRight},
        {"stick up", {0, 0.0f, -1.0f}, kUp},
        {"stick down", {0, 0.0f, 1.0f}, kDown},
        {"stick half way", {0, 0.5f, -0.5f}, 0},
        {"stick half way the other way", {0, -0.5f, 0.5f}, 0},
        {"stick just past half way", {0, kJustPast, -kJustPast}, kRight | kUp},
        {"stick just past half way, down left", {0, -kJustPast, kJustPast}, kLeft | kDown},
        {"D-pad and stick together", {player_rules::kButtonLeft, -1.0f, 0.0f}, kLeft},
        {"A, Start and a diagonal", {player_rules::kButtonA | player_rules::kButtonStart |
                                         player_rules::kButtonDown | player_rules::kButtonRight,
                                     0.0f, 0.0f},
         kSpace | kEscape | kDown | kRight},
    };
    for (const auto& row : rows) {
        ControllerMapping mapping;
        EXPECT_EQ(PollOne(mapping, row.pad), row.keys) << row.name;
    }
}

// A key is held while any pad holds it.
TEST(ControllerMapping, SeveralPadsTogether) {
    ControllerMapping mapping;
    PadState pads[3] = {{player_rules::kButtonA, 0.0f, 0.0f},
                        {0, -1.0f, 0.0f},
                        {player_rules::kButtonA, 0.0f, 0.0f}};
    EXPECT_EQ(mapping.Poll(pads, 3), kSpace | kLeft);
    pads[0].buttons = 0;
    EXPECT_EQ(mapping.Poll(pads, 3), kSpace | kLeft);
    EXPECT_EQ(mapping.Poll(pads, 2), kLeft);
    EXPECT_EQ(mapping.Poll(pads, 0), 0u);
    EXPECT_EQ(mapping.Poll(pads, -1), 0u);  // a count no side should give: no pads
}

// The button that answered a box, still held when it closes, acts only after it is let go; what
// is pressed after the box, and what was let go before the next poll, act as ever.
TEST(ControllerMapping, AButtonHeldThroughABoxsEndWaitsForItsRelease) {
    ControllerMapping mapping;
    const PadState a = {player_rules::kButtonA, 0.0f, 0.0f};
    const PadState aAndLeft = {player_rules::kButtonA | player_rules::kButtonLeft, 0.0f, 0.0f};
    const PadState none = {0, 0.0f, 0.0f};
    EXPECT_EQ(PollOne(mapping, a), kSpace);
    mapping.BoxClosed();
    EXPECT_EQ(PollOne(mapping, a), 0u);
    EXPECT_EQ(PollOne(mapping, aAndLeft), kLeft);
    EXPECT_EQ(PollOne(mapping, a), 0u);
    EXPECT_EQ(PollOne(mapping, none), 0u);
    EXPECT_EQ(PollOne(mapping, a), kSpace);

    // Nothing held when the box closed: the next press acts at once.
    mapping.BoxClosed();
    EXPECT_EQ(PollOne(mapping, none), 0u);
    EXPECT_EQ(PollOne(mapping, a), kSpace);
}

}  // namespace
