// The native Linux game's choices from the desktop's facts (linux/display_choice.h): the scale
// from an X desktop's resources, the window's size, full screen at the start.
#include <gtest/gtest.h>

#include <vector>

#include "linux/display_choice.h"

namespace {

struct ScaleCase {
    const char* resources;
    double scale;
};

TEST(LinuxDisplayTest, ScaleComesFromXftDpi) {
    const ScaleCase cases[] = {
        {nullptr, 1.0},
        {"", 1.0},
        {"Xft.dpi:\t192\n", 2.0},
        {"Xft.dpi:\t192", 2.0},  // the last line without its line end
        {"Xft.dpi: 144\n", 1.5},
        {"Xft.dpi:\t192.0\n", 2.0},
        {"Xft.dpi:\t120.25\n", 120.25 / 96.0},
        {"  Xft.dpi :\t192 \n", 2.0},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25},
        {"Xft.dpi:\t192\nXft.dpi:\t144\n", 1.5},  // xrdb's later line wins
        {"*dpi:\t192\nXft.dpis:\t192\nXcursor.dpi:\t192\n", 1.0},  // other resources
        {"Xft.dpi:\t192\nXft.dpis:\t144\nXft\nXft.dpi\n", 2.0},   // and no more Xft.dpi
        {"Xft.dpi:\t72\n", 1.0},    // a desktop never makes the window smaller
        {"Xft.dpi:\t0\n", 1.0},
        {"Xft.dpi:\t-192\n", 1.0},
        {"Xft.dpi:\tlarge\n", 1.0},
        {"Xft.dpi:\t192 dots\n", 1.0},
        {"Xft.dpi:\n", 1.0},
        {"Xft.dpi\t192\n", 1.0},    // no colon
        {"Xft.dpi:\t192\nXft.dpi:\tnone\n", 1.0},  // the later line, unreadable, still wins
    };
    for (const ScaleCase& c : cases) {
        EXPECT_DOUBLE_EQ(native::ScaleOfResources(c.resources), c.scale)
            << (c.resources == nullptr ? "(null)" : c.resources);
    }
}

struct SizeCase {
    double scale;
    int roomWidth;
    int roomHeight;
    int width;
    int height;
};

TEST(LinuxDisplayTest, WindowIsTheScaledClientAreaInWholePixelsAt4By3) {
    const SizeCase cases[] = {
        {1.0, 0, 0, 800, 600},
        {2.0, 0, 0, 1600, 1200},
        {1.5, 0, 0, 1200, 900},
        {1.25, 0, 0, 1000, 750},
        {1.15, 0, 0, 920, 690},
        {128.0 / 96.0, 0, 0, 1064, 798},   // 1066.7 by 800 rounded, then 4:3
        {1.4995, 0, 0, 1200, 900},         // 1199.6 by 899.7, rounded
        {1.0, 1920, 1050, 800, 600},       // room to spare
        {2.0, 1600, 1200, 1600, 1200},     // exactly room
        {2.0, 1280, 1000, 1280, 960},      // too wide: narrower, still 4:3
        {2.0, 1920, 1050, 1400, 1050},     // too high: lower, still 4:3
        {1.5, 1280, 747, 996, 747},        // a Steam Deck's desktop less a title bar
        {2.0, 1280, 0, 1600, 1200},        // an unknown room is no limit
        {2.0, 0, 1000, 1600, 1200},
        {1.0, 2, 2, 4, 3},                 // never nothing
        {1e12, 0, 0, 65532, 49149},        // absurd scales stay inside an X window's size
    };
    for (const SizeCase& c : cases) {
        const native::WindowSize size =
            native::ChooseWindowSize(800, 600, c.scale, c.roomWidth, c.roomHeight);
        EXPECT_EQ(size.width, c.width) << c.scale << " in " << c.roomWidth << "x" << c.roomHeight;
        EXPECT_EQ(size.height, c.height) << c.scale << " in " << c.roomWidth << "x"
                                         << c.roomHeight;
    }
}

struct FullScreenCase {
    std::vector<const char*> arguments;
    const char* currentDesktop;
    const char* steamDeck;
    bool fullScreen;
};

TEST(LinuxDisplayTest, FullScreenFromTheArgumentOrASteamDecksGameMode) {
    const FullScreenCase cases[] = {
        {{}, nullptr, nullptr, false},
        {{"--fullscreen"}, nullptr, nullptr, true},
        {{"-x", "--fullscreen"}, "GNOME", nullptr, true},
        {{"--full"}, nullptr, nullptr, false},
        {{"--fullscreen=no"}, nullptr, nullptr, false},
        {{}, "gamescope", nullptr, true},
        {{}, "KDE:gamescope", nullptr, true},
        {{}, "Gamescope", nullptr, true},
        {{}, "KDE", nullptr, false},
        {{}, "gamescope-session", nullptr, false},
        {{}, "", nullptr, false},
        {{}, nullptr, "1", true},
        {{}, "KDE", "1", true},
        {{}, "KDE", "0", false},
        {{}, nullptr, "", false},
    };
    for (const FullScreenCase& c : cases) {
        EXPECT_EQ(native::StartsFullScreen(static_cast<int>(c.arguments.size()),
                                           c.arguments.data(), c.currentDesktop, c.steamDeck),
                  c.fullScreen)
            << (c.arguments.empty() ? "" : c.arguments.back()) << " desktop "
            << (c.currentDesktop ? c.currentDesktop : "(unset)") << " SteamDeck "
            << (c.steamDeck ? c.steamDeck : "(unset)");
    }
}

}  // namespace
