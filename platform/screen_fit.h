// The picture on a screen, written once for the sides that show the game at another size than
// its client area (a 2x desktop, full screen, a page's canvas): the largest 4:3 rectangle of an
// area in whole device pixels, and positions in it as the client area's units. The game's
// sources never include this.
#pragma once

namespace player_rules {

// A rectangle of device pixels: its left and top, width and height.
struct FitRect {
    int x;
    int y;
    int width;
    int height;
};

// The largest rectangle of exactly 4:3 in whole pixels (4k by 3k) inside `width` by `height`,
// centred; what is left over are bars, the odd pixel of a bar's pair on the right or below.
FitRect FitFourByThree(int width, int height);

// A position in device pixels (in the area's own coordinates) as the position in a client area
// of `clientWidth` by `clientHeight` units shown in `fit`: floored, and held inside the client
// area when it falls on a bar or an edge.
void ToClientUnits(const FitRect& fit, int x, int y, int clientWidth, int clientHeight,
                   int* clientX, int* clientY);

}  // namespace player_rules
