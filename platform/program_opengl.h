// The OpenGL 1.1 calls and GLU's error texts of a side that runs the game as a program. A side's
// opengl.cpp declares its own function for each call in gl11_functions.h, defines
// KELVO_SIDE_GL11_FUNCTION(name) to name it, and includes this once: each of the game's calls
// passes its arguments on to the side's, and the error texts are Windows' GLU's.
#pragma once

#include "platform/gl11_functions.h"
#include "platform/system_texts.h"

#define KELVO_DEFINE_FUNCTION(result, name, parameters, arguments) \
    result APIENTRY name parameters {                              \
        return KELVO_SIDE_GL11_FUNCTION(name) arguments;           \
    }
KELVO_GL11_FUNCTIONS(KELVO_DEFINE_FUNCTION)
#undef KELVO_DEFINE_FUNCTION

const GLubyte* APIENTRY gluErrorString(GLenum errorCode) {
    return reinterpret_cast<const GLubyte*>(system_texts::GluErrorText(errorCode));
}
