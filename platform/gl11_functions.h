// The OpenGL 1.1 functions the game calls, which the system's OpenGL library exports (everything
// newer comes through wglGetProcAddress, graphics/gl_functions.h): one list, from which a side
// writes its definitions. X(result, name, parameters, arguments). The game's sources never
// include this.
#pragma once

#include "platform/platform.h"

#define KELVO_GL11_FUNCTIONS(X)                                                             \
    X(void, glEnable, (GLenum capability), (capability))                                    \
    X(void, glDisable, (GLenum capability), (capability))                                   \
    X(void, glBlendFunc, (GLenum sourceFactor, GLenum destinationFactor),                   \
      (sourceFactor, destinationFactor))                                                    \
    X(void, glDepthFunc, (GLenum function), (function))                                     \
    X(void, glDepthMask, (GLboolean flag), (flag))                                          \
    X(void, glClear, (GLbitfield mask), (mask))                                             \
    X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),    \
      (red, green, blue, alpha))                                                            \
    X(void, glClearDepth, (GLclampd depth), (depth))                                        \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), \
      (mode, count, type, indices))                                                         \
    X(GLenum, glGetError, (), ())                                                           \
    X(void, glGetBooleanv, (GLenum name, GLboolean* values), (name, values))
