// Pixel formats, buffer swaps and WGL rendering contexts.
#include "testdouble/internal.h"

using namespace fake;
using namespace fake::detail;

namespace {

// The driver's answer, unless a test scripted one (with the last error it leaves).
PROC AskDriver(const char* name) {
    // A test's answer wins over the stub table and is found by exact name. The name must not be
    // null: this lookup and GlFunctionAddress both build a std::string from it.
    auto answer = S().procAddressAnswers.find(name);
    if (answer != S().procAddressAnswers.end()) {
        // The scripted code goes to SetError even when it is 0. An entry of {0, 127} gives a null
        // address with 127 as the last error.
        SetError(answer->second.second);
        return reinterpret_cast<PROC>(answer->second.first);
    }
    return GlFunctionAddress(name);
}

}  // namespace

int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    auto outcome = Begin("ChoosePixelFormat", Args(deviceContext, request));
    // The copy is taken before Run, so a request is remembered even when a script replaces the
    // result. A null request leaves the earlier copy in place.
    if (request != nullptr) {
        S().lastPixelFormatRequest = *request;
    }
    // 5: what the driver under Wine picks for the game's request.
    return Run<int>(outcome, [&]() {
        return system_rules::ChoosePixelFormatFor(S().windowSystem, deviceContext, request, 5,
                                                  &S().lastError);
    });
}

BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request) {
    auto outcome = Begin("SetPixelFormat", Args(deviceContext, format, request));
    return Run<BOOL>(outcome, [&]() {
        // The descriptor only reaches the call record; the rule is given the format number and
        // kPixelFormats.
        return system_rules::SetPixelFormatOf(S().windowSystem, deviceContext, format,
                                              kPixelFormats, &S().lastError);
    });
}

BOOL WINAPI SwapBuffers(HDC deviceContext) {
    auto outcome = Begin("SwapBuffers", Args(deviceContext));
    // Counted before the outcome is known: a scripted failure or a device context without a window
    // still adds a frame.
    ++S().framesSwapped;
    return Run<BOOL>(outcome, [&]() -> BOOL {
        if (system_rules::WindowOfDeviceContext(S().windowSystem, deviceContext) == nullptr) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        return TRUE;
    });
}

HGLRC WINAPI wglCreateContext(HDC deviceContext) {
    auto outcome = Begin("wglCreateContext", Args(deviceContext));
    return Run<HGLRC>(outcome, [&]() -> HGLRC {
        if (!system_rules::CanCreateContext(S().windowSystem, deviceContext, &S().lastError)) {
            return nullptr;
        }
        // Handles are plain numbers, never dereferenced: the first context is 0x40010, the next
        // 0x40011. Deleting one does not move the counter back, so a stale handle cannot match a
        // newer context.
        const uintptr_t context = S().nextRenderingContext++;
        S().renderingContexts.insert(context);
        return Handle<HGLRC>(context);
    });
}

BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC renderingContext) {
    auto outcome = Begin("wglMakeCurrent", Args(deviceContext, renderingContext));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        // Releasing the context succeeds whatever the device context is, so this test comes before
        // the handle checks.
        if (renderingContext == nullptr) {
            S().currentContext = nullptr;
            return TRUE;
        }
        // A deleted context is no longer in the set and fails here. On failure the context that
        // was current stays current.
        if (S().renderingContexts.count(reinterpret_cast<uintptr_t>(renderingContext)) == 0 ||
            system_rules::WindowOfDeviceContext(S().windowSystem, deviceContext) == nullptr) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        S().currentContext = renderingContext;
        return TRUE;
    });
}

BOOL WINAPI wglDeleteContext(HGLRC renderingContext) {
    auto outcome = Begin("wglDeleteContext", Args(renderingContext));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        // The erase doubles as the validity test: it removes nothing for a null, unknown or
        // already deleted handle.
        if (S().renderingContexts.erase(reinterpret_cast<uintptr_t>(renderingContext)) == 0) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        // Without this, OpenGL calls would go on working on a dead context, because RunGl only
        // looks at whether currentContext is null.
        if (S().currentContext == renderingContext) {
            S().currentContext = nullptr;
        }
        return TRUE;
    });
}

HGLRC WINAPI wglGetCurrentContext() {
    auto outcome = Begin("wglGetCurrentContext", {});
    return Run<HGLRC>(outcome, []() { return S().currentContext; });
}

PROC WINAPI wglGetProcAddress(LPCSTR name) {
    auto outcome = Begin("wglGetProcAddress", Args(name));
    return Run<PROC>(outcome, [&]() {
        return system_rules::DriverProcAddress(name, S().currentContext, AskDriver);
    });
}

namespace fake {

const PIXELFORMATDESCRIPTOR* LastPixelFormatRequest() {
    // The pointer leads into the shared state, so the next ChoosePixelFormat with a request
    // overwrites what it shows. It is null until a first request arrives.
    return S().lastPixelFormatRequest ? &*S().lastPixelFormatRequest : nullptr;
}

int LiveRenderingContexts() {
    // A handle returned by a script is not counted, since Run then skips the body that inserts it.
    return static_cast<int>(S().renderingContexts.size());
}

HGLRC CurrentRenderingContext() {
    return S().currentContext;
}

void ScriptProcAddress(const std::string& function, intptr_t answer, DWORD lastError) {
    S().procAddressAnswers[function] = {answer, lastError};
}

}  // namespace fake
