// OpenGL error texts and the one-read error check that guards each OpenGL call.
#pragma once

#include <string>

#include "platform/platform.h"

// The text GLU gives for an error code; for a code GLU does not know, a sentence that still
// names it ("unknown OpenGL error 0x0507").
std::string GlErrorText(GLenum error);

// Reads the error state once. On an error writes the sentence followed by the error's text and
// returns false.
bool CheckGlError(const char* sentence);
