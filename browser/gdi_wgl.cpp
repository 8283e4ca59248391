// The page's own WGL and GDI calls: a context is the canvas's WebGL2 context, and a swap hands the
// frame to the browser and waits for the animation frame that the shared 1/60 s schedule makes
// the next game frame (platform/frame_pace.h). The rest is the program side's
// (platform/program_wgl.cpp).
#include "browser/internal.h"
#include "graphics/gl_functions.h"

using namespace browser;

namespace {

// The run-time functions hand their calls to the page's WebGL side under the same names.
extern "C" {
#define KELVO_DECLARE_PAGE_FUNCTION(result, name, parameters, arguments) \
    result kelvo_##name parameters;
KELVO_GL_FUNCTIONS(KELVO_DECLARE_PAGE_FUNCTION)
#undef KELVO_DECLARE_PAGE_FUNCTION
}

#define KELVO_DEFINE_ENTRY_POINT(result, name, parameters, arguments) \
    result APIENTRY Entry_##name parameters {                          \
        return kelvo_##name arguments;                                 \
    }
KELVO_GL_FUNCTIONS(KELVO_DEFINE_ENTRY_POINT)
#undef KELVO_DEFINE_ENTRY_POINT

const DriverFunction kEntryPoints[] = {
#define KELVO_LIST_ENTRY_POINT(result, name, parameters, arguments) \
    {#name, Export(&Entry_##name)},
    KELVO_GL_FUNCTIONS(KELVO_LIST_ENTRY_POINT)
#undef KELVO_LIST_ENTRY_POINT
};

}  // namespace

namespace system_rules {

int CreateSideContext(HDC) {
    const int context = kelvo_page_create_context();
    if (context == 0) {
        SetSideError(kErrorNotSupported);  // the browser offers no WebGL2
    }
    return context;
}

void MakeSideContextCurrent(HDC, int context) {
    kelvo_page_make_current(context);
}

void DeleteSideContext(int context) {
    kelvo_page_delete_context(context);
}

PROC SideDriverFunction(const char* name) {
    return FindDriverFunction(kEntryPoints, sizeof(kEntryPoints) / sizeof(kEntryPoints[0]), name);
}

}  // namespace system_rules

BOOL WINAPI SwapBuffers(HDC deviceContext) {
    if (WindowOfDeviceContext(Side().windowSystem, deviceContext) == nullptr) {
        SetSideError(kErrorInvalidHandle);
        return FALSE;
    }
    kelvo_page_frame_done();
    while (!Side().frames.IsGameFrame(kelvo_page_wait_animation_frame())) {
    }
    // Between frames: the window follows the page's room, and the controllers are read.
    LayOutPage();
    PollControllers();
    return TRUE;
}
