/*
 * Turns pending OpenGL errors into debug messages; a check may report one left behind by an
 * earlier unchecked call.
 */
#include "graphics/gl_error.h"

#include <cstdio>

#include "app/debug_output.h"

std::string GlErrorText(GLenum error) {
    const GLubyte* text = gluErrorString(error);
    if (text == nullptr) {
        char fallback[48];
        // Even eight hex digits make only 31 characters plus the NUL.
        std::snprintf(fallback, sizeof(fallback), "unknown OpenGL error 0x%04X",
                      static_cast<unsigned>(error));
        return fallback;
    }
    return reinterpret_cast<const char*>(text);
}

bool CheckGlError(const char* sentence) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return true;
    }
    // The text is appended directly, so sentence must end with its own separator.
    WriteDebugMessage(sentence + GlErrorText(error));
    return false;
}
