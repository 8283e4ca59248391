// The side's own message box as plain arithmetic, with no desktop: the buttons and keys of a
// Windows box type, its text wrapped to a width, and where its parts go. box.cpp draws and runs
// the box on these; the host tests check them (tests/host/box_layout_test.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace native {

constexpr int kMaxBoxButtons = 3;
constexpr int kScreenMargin = 16;  // kept free on every side of the screen, where it can be

struct BoxButton {
    const char* label;
    int answer;   // IDOK, IDYES, ...
    char letter;  // the key that answers it (lower case), or 0
};

// A box type's buttons, left to right, and what answers it besides them.
struct BoxChoices {
    BoxButton buttons[kMaxBoxButtons];
    int count;
    int focused;  // the default button (MB_DEFBUTTON2 and 3 name the second and third)
    int escape;   // Escape's answer: Cancel, or OK in a box with just OK; 0 for none
    int back;     // a game controller's B: No where there is one, else Escape's answer
};
BoxChoices ChoicesFor(UINT type);
// The answer of the button whose letter the key is (either case), or 0.
int AnswerForLetter(const BoxChoices& choices, int key);

enum class BoxIcon { kNone, kError, kQuestion, kWarning, kInformation };
BoxIcon IconFor(UINT type);

// The width in pixels of a run of UTF-8 text.
using MeasureText = std::function<int(const std::string& text)>;

// The text as lines no wider than `width`: its own line breaks kept (CR LF or LF), broken at
// spaces, a word wider than the line broken between characters; indentation is kept, tabs are
// spaces, and empty lines at its end go.
std::vector<std::string> WrapText(const std::string& text, int width, const MeasureText& measure);

struct BoxRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

// What the fonts and the screen give the layout.
struct BoxMeasures {
    MeasureText measureText;     // the body's font
    int lineHeight = 0;          // the body's font
    int captionWidth = 0;        // the caption in its font
    int captionLineHeight = 0;
    int labelWidths[kMaxBoxButtons] = {};  // each button's label in the body's font
    int screenWidth = 0;         // where the box may go
    int screenHeight = 0;
    double scale = 1.0;          // the desktop's (2 for Xft.dpi 192): the fonts' sizes are too
};

struct BoxLayout {
    int width = 0;
    int height = 0;
    BoxRect caption;  // the caption's line, in a strip along the top
    BoxRect icon;     // empty without an icon
    BoxRect text;     // the part of the text that shows
    std::vector<std::string> lines;
    int textHeight = 0;  // all lines; above text.h, the text scrolls
    int lineHeight = 0;
    BoxRect band;  // the strip with the buttons, along the bottom
    BoxRect buttons[kMaxBoxButtons];
    int count = 0;
    int line = 1;   // how thick the box's and the buttons' edges are
    BoxRect track;  // the text's scroll bar, right of it; empty when it all shows
};

// The box for the caption's and buttons' measures and the text: at least 280 pixels wide, at
// most 480 (wider, up to most of the screen, where a long text would not fit its height), both
// times the scale, and within the screen, the text scrolling where it still does not fit.
BoxLayout LayOutBox(const BoxChoices& choices, bool hasIcon, const std::string& text,
                    const BoxMeasures& measures);
// The button at a point of the box, or -1.
int ButtonAt(const BoxLayout& layout, int x, int y);
// How far the text can scroll (0 when it all shows).
int MaxScroll(const BoxLayout& layout);

}  // namespace native
