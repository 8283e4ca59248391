// Pixel formats and WGL rendering contexts for the sides that run the game as a program: the
// side's one pixel format, and its contexts by handle, each the side's own OpenGL context
// (program_side.h's hooks).
#include <algorithm>

#include "platform/program_side.h"

using namespace system_rules;

namespace {

// The one pixel format a side offers: RGBA, 8 bits a channel, a depth buffer, double-buffered.
constexpr int kPixelFormat = 1;
// Added to a side's context number to form its handle: context 1 becomes 0x40001, which cannot be
// mistaken for null.
constexpr uintptr_t kFirstContext = 0x40000;

// Compares values without dereferencing, so null, a deleted handle or a made-up one is simply not
// found.
bool IsContext(HGLRC context) {
    const auto& contexts = Side().renderingContexts;
    return std::find(contexts.begin(), contexts.end(), reinterpret_cast<uintptr_t>(context)) !=
           contexts.end();
}

// Undoes the offset, 0x40001 back to 1. The result means something just for a handle IsContext
// accepts, so callers check that first.
int NumberOf(HGLRC context) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(context) - kFirstContext);
}

}  // namespace

int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    return ChoosePixelFormatFor(Side().windowSystem, deviceContext, request, kPixelFormat,
                                &Side().lastError);
}

BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
    return SetPixelFormatOf(Side().windowSystem, deviceContext, format, kPixelFormat,
                            &Side().lastError);
}

HGLRC WINAPI wglCreateContext(HDC deviceContext) {
    if (!CanCreateContext(Side().windowSystem, deviceContext, &Side().lastError)) {
        return nullptr;
    }
    const int context = CreateSideContext(deviceContext);
    // CreateSideContext has set the last error by then, so nothing is recorded and no error is
    // written over it.
    if (context == 0) {
        return nullptr;
    }
    const uintptr_t handle = kFirstContext + static_cast<uintptr_t>(context);
    Side().renderingContexts.push_back(handle);
    return SideHandle<HGLRC>(handle);
}

BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC renderingContext) {
    // Releasing comes before the checks, so it succeeds with any device context, null included.
    if (renderingContext == nullptr) {
        Side().currentContext = nullptr;
        MakeSideContextCurrent(deviceContext, 0);
        return TRUE;
    }
    // Both handles are checked before any state changes, so a refused call leaves the previous
    // context current.
    if (!IsContext(renderingContext) ||
        WindowOfDeviceContext(Side().windowSystem, deviceContext) == nullptr) {
        SetSideError(kErrorInvalidHandle);
        return FALSE;
    }
    Side().currentContext = renderingContext;
    MakeSideContextCurrent(deviceContext, NumberOf(renderingContext));
    return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC renderingContext) {
    if (!IsContext(renderingContext)) {
        SetSideError(kErrorInvalidHandle);
        return FALSE;
    }
    // Lets go of the context before it is deleted; otherwise currentContext would keep naming a
    // handle that is no longer in the list.
    if (Side().currentContext == renderingContext) {
        Side().currentContext = nullptr;
        MakeSideContextCurrent(nullptr, 0);
    }
    auto& contexts = Side().renderingContexts;
    // The IsContext check above guarantees a match here; erasing end() would be undefined.
    contexts.erase(std::find(contexts.begin(), contexts.end(),
                             reinterpret_cast<uintptr_t>(renderingContext)));
    DeleteSideContext(NumberOf(renderingContext));
    return TRUE;
}

HGLRC WINAPI wglGetCurrentContext() {
    return Side().currentContext;
}

// The current handle, null when there is none, goes along with the side's lookup, so the shared
// rule can take both into account.
PROC WINAPI wglGetProcAddress(LPCSTR name) {
    return DriverProcAddress(name, Side().currentContext, SideDriverFunction);
}
