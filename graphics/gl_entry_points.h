// The table of OpenGL entry points fetched at run time, and its loader. Every call of one of
// these functions anywhere in the game goes through the pointers declared here; only
// LoadOpenGlExtensions writes them, and nothing clears them.
#pragma once

#include <string>

#include "graphics/gl_functions.h"

#define KELVO_DECLARE_GL_POINTER(result, name, parameters, arguments) \
    typedef result(APIENTRY* name##Proc) parameters;                  \
    extern name##Proc name;
KELVO_GL_FUNCTIONS(KELVO_DECLARE_GL_POINTER)
#undef KELVO_DECLARE_GL_POINTER

// Fills the table in load order; needs a current rendering context. On false, errorMessage
// (when not null) is replaced by a description of the failure; the loader writes nothing itself.
bool LoadOpenGlExtensions(std::string* errorMessage);

// The address of one OpenGL function, from the driver or else from the system's OpenGL library.
// Null on failure, with errorMessage (when not null) replaced by a description.
PROC GetGlFunctionAddress(const char* name, std::string* errorMessage);
