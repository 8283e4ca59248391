// The side's own message box (box.cpp): what desktop.cpp's ShowBox shows, in place of SDL's box,
// which reads neither game controllers nor touch.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/platform.h"

namespace native {

// Shows a box with the Windows box's caption, text (both UTF-8), icon and buttons (`type`), over
// `game` (the game's desktop window, or null), at the desktop's scale, until it is answered; the
// answer (IDOK, IDYES, ...) goes to `answer`. False when it could not be shown (no font, no
// window): nothing of it is left, and the caller shows its message another way.
bool ShowOwnBox(SDL_Window* game, const std::string& caption, const std::string& text, UINT type,
                double scale, int* answer);

}  // namespace native
