// OpenGL 1.1 and GLU: each call goes to the page's WebGL2 side (page_gl.js) under the same name;
// the error texts are Windows' GLU's.
#include "browser/internal.h"
#include "platform/gl11_functions.h"
#include "platform/system_texts.h"

extern "C" {
#define KELVO_DECLARE_PAGE_FUNCTION(result, name, parameters, arguments) \
    result kelvo_##name parameters;
KELVO_GL11_FUNCTIONS(KELVO_DECLARE_PAGE_FUNCTION)
#undef KELVO_DECLARE_PAGE_FUNCTION
}

#define KELVO_DEFINE_FUNCTION(result, name, parameters, arguments) \
    result APIENTRY name parameters {                              \
        return kelvo_##name arguments;                             \
    }
KELVO_GL11_FUNCTIONS(KELVO_DEFINE_FUNCTION)
#undef KELVO_DEFINE_FUNCTION

const GLubyte* APIENTRY gluErrorString(GLenum errorCode) {
    return reinterpret_cast<const GLubyte*>(system_texts::GluErrorText(errorCode));
}
