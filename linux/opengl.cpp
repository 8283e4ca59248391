// OpenGL 1.1 and GLU: each call goes to the system's libGL under the same name (the game declares
// them as C++ functions, libGL exports C ones: an assembler name binds each to its export).
#include "linux/internal.h"
#include "platform/gl11_functions.h"

extern "C" {
#define KELVO_DECLARE_LIBGL_FUNCTION(result, name, parameters, arguments) \
    result LibGl_##name parameters __asm__(#name);
KELVO_GL11_FUNCTIONS(KELVO_DECLARE_LIBGL_FUNCTION)
#undef KELVO_DECLARE_LIBGL_FUNCTION
}

#define KELVO_SIDE_GL11_FUNCTION(name) LibGl_##name
#include "platform/program_opengl.h"
