// OpenGL 1.1 and GLU: each call goes to the system's libGL under the same name (the game declares
// them as C++ functions, libGL exports C ones: an assembler name binds each to its export); the
// error texts are Windows' GLU's.
#include "linux/internal.h"
#include "platform/gl11_functions.h"
#include "platform/system_texts.h"

extern "C" {
#define KELVO_DECLARE_LIBGL_FUNCTION(result, name, parameters, arguments) \
    result LibGl_##name parameters __asm__(#name);
KELVO_GL11_FUNCTIONS(KELVO_DECLARE_LIBGL_FUNCTION)
#undef KELVO_DECLARE_LIBGL_FUNCTION
}

#define KELVO_DEFINE_FUNCTION(result, name, parameters, arguments) \
    result APIENTRY name parameters {                              \
        return LibGl_##name arguments;                             \
    }
KELVO_GL11_FUNCTIONS(KELVO_DEFINE_FUNCTION)
#undef KELVO_DEFINE_FUNCTION

const GLubyte* APIENTRY gluErrorString(GLenum errorCode) {
    return reinterpret_cast<const GLubyte*>(system_texts::GluErrorText(errorCode));
}
