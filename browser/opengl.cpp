// OpenGL 1.1 and GLU: each call goes to the page's WebGL2 side (page_gl.js) under the same name.
#include "browser/internal.h"
#include "platform/gl11_functions.h"

extern "C" {
#define KELVO_DECLARE_PAGE_FUNCTION(result, name, parameters, arguments) \
    result kelvo_##name parameters;
KELVO_GL11_FUNCTIONS(KELVO_DECLARE_PAGE_FUNCTION)
#undef KELVO_DECLARE_PAGE_FUNCTION
}

#define KELVO_SIDE_GL11_FUNCTION(name) kelvo_##name
#include "platform/program_opengl.h"
