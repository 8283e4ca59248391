// What the native game makes of the desktop's facts, apart from SDL so that the host tests reach
// it: the desktop's scale from its X resources, the window's size on it, and whether the game
// starts full screen. desktop.cpp and main.cpp call these.
#pragma once

namespace native {

// The scale an X desktop publishes as the resource Xft.dpi (192 for 2x) in the text of its
// resource database (the root window's RESOURCE_MANAGER): dpi / 96, never below 1 (as on
// Windows, a desktop does not make windows smaller); 1 with no text, no Xft.dpi or one that is
// not a positive number.
double ScaleOfResources(const char* resources);

// A window's size in whole pixels.
struct WindowSize {
    int width;
    int height;
};

// The game window's size for a client area of `clientWidth` by `clientHeight` at `scale`: the
// area times the scale, rounded, as the largest 4:3 size inside that, shrunk (still 4:3) to fit
// `roomWidth` by `roomHeight` (the usable desktop less the window manager's borders; 0 or less:
// no such limit). At least 4 by 3.
WindowSize ChooseWindowSize(int clientWidth, int clientHeight, double scale, int roomWidth,
                            int roomHeight);

// Whether the game starts full screen: asked for with the argument --fullscreen, or a Steam Deck's
// game mode (`currentDesktop`, XDG_CURRENT_DESKTOP, names gamescope among its colon-separated
// names, or `steamDeck`, SteamDeck, is 1). Null texts are unset variables.
bool StartsFullScreen(int argumentCount, const char* const* arguments,
                      const char* currentDesktop, const char* steamDeck);

}  // namespace native
