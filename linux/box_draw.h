// The side's own message box's picture (box_draw.cpp): its fonts, found through fontconfig and
// opened with SDL_ttf, and the box drawn in software into a surface of its own. box.cpp shows
// the picture and runs the box.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>

#include "linux/box_layout.h"

namespace native {

struct BoxFonts {
    TTF_Font* text = nullptr;     // the text and the buttons' labels
    TTF_Font* caption = nullptr;  // the caption
    TTF_Font* glyph = nullptr;    // the mark on the icon
};

// The installed fonts nearest to DejaVu Sans (and its bold), at the desktop's scale; false,
// with none left open, when there are none. SDL_ttf must be started.
bool OpenBoxFonts(BoxFonts* fonts, double scale);
void CloseBoxFonts(BoxFonts* fonts);

// The measures of the caption, the buttons' labels and the text in these fonts, for a screen
// at a scale.
BoxMeasures MeasureBox(const BoxFonts& fonts, const BoxChoices& choices,
                       const std::string& caption, int screenWidth, int screenHeight,
                       double scale);

// What changes while the box is up.
struct BoxLook {
    int focused = 0;   // the button with the focus ring
    int pressed = -1;  // the button held down, or -1
    int scroll = 0;    // pixels of the text scrolled away above
};

// The whole box into `picture` (32-bit ARGB, the layout's size).
void DrawBox(SDL_Surface* picture, const BoxLayout& layout, const BoxChoices& choices,
             BoxIcon icon, const std::string& caption, const BoxFonts& fonts,
             const BoxLook& look);

}  // namespace native
