// Pixel formats, buffer swaps and WGL rendering contexts: a context is the canvas's WebGL2
// context, and a swap hands the frame to the browser and waits for its next animation frame.
#include <algorithm>

#include "browser/internal.h"
#include "graphics/gl_functions.h"

using namespace browser;

namespace {

// The page's one pixel format, the only one it offers: RGBA, 8 bits a channel, a depth buffer,
// double-buffered.
constexpr int kPixelFormat = 1;

bool IsContext(HGLRC context) {
    const auto& contexts = S().renderingContexts;
    return std::find(contexts.begin(), contexts.end(), reinterpret_cast<uintptr_t>(context)) !=
           contexts.end();
}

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

const system_rules::DriverFunction kEntryPoints[] = {
#define KELVO_LIST_ENTRY_POINT(result, name, parameters, arguments) \
    {#name, system_rules::Export(&Entry_##name)},
    KELVO_GL_FUNCTIONS(KELVO_LIST_ENTRY_POINT)
#undef KELVO_LIST_ENTRY_POINT
};

PROC AskDriver(const char* name) {
    return system_rules::FindDriverFunction(
        kEntryPoints, sizeof(kEntryPoints) / sizeof(kEntryPoints[0]), name);
}

bool IsDeviceContext(HDC deviceContext) {
    return system_rules::WindowOfDeviceContext(S().windowSystem, deviceContext) != nullptr;
}

}  // namespace

int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    return system_rules::ChoosePixelFormatFor(S().windowSystem, deviceContext, request,
                                              kPixelFormat, &S().lastError);
}

BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
    return system_rules::SetPixelFormatOf(S().windowSystem, deviceContext, format, kPixelFormat,
                                          &S().lastError);
}

BOOL WINAPI SwapBuffers(HDC deviceContext) {
    if (!IsDeviceContext(deviceContext)) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    kelvo_page_wait_for_frame();
    return TRUE;
}

HGLRC WINAPI wglCreateContext(HDC deviceContext) {
    if (!system_rules::CanCreateContext(S().windowSystem, deviceContext, &S().lastError)) {
        return nullptr;
    }
    const int context = kelvo_page_create_context();
    if (context == 0) {
        SetError(kErrorNotSupported);  // the browser offers no WebGL2
        return nullptr;
    }
    const uintptr_t handle = 0x40000 + static_cast<uintptr_t>(context);
    S().renderingContexts.push_back(handle);
    return Handle<HGLRC>(handle);
}

BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC renderingContext) {
    if (renderingContext == nullptr) {
        S().currentContext = nullptr;
        kelvo_page_make_current(0);
        return TRUE;
    }
    if (!IsContext(renderingContext)) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    if (!IsDeviceContext(deviceContext)) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    S().currentContext = renderingContext;
    kelvo_page_make_current(static_cast<int>(reinterpret_cast<uintptr_t>(renderingContext) - 0x40000));
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC renderingContext) {
    if (!IsContext(renderingContext)) {
        SetError(kErrorInvalidHandle);
        return FALSE;
    }
    if (S().currentContext == renderingContext) {
        S().currentContext = nullptr;
        kelvo_page_make_current(0);
    }
    auto& contexts = S().renderingContexts;
    contexts.erase(std::find(contexts.begin(), contexts.end(),
                             reinterpret_cast<uintptr_t>(renderingContext)));
    kelvo_page_delete_context(
        static_cast<int>(reinterpret_cast<uintptr_t>(renderingContext) - 0x40000));
    return TRUE;
}

HGLRC WINAPI wglGetCurrentContext() {
    return S().currentContext;
}

PROC WINAPI wglGetProcAddress(LPCSTR name) {
    return system_rules::DriverProcAddress(name, S().currentContext, AskDriver);
}
