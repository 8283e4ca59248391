// Pixel formats, buffer swaps and WGL rendering contexts.
#include "testdouble/internal.h"

using namespace fake;
using namespace fake::detail;

namespace {

WindowRecord* WindowOfDeviceContext(HDC deviceContext) {
    for (WindowRecord& record : S().windows) {
        if (record.info.alive && record.deviceContext == deviceContext) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    auto outcome = Begin("ChoosePixelFormat", Args(deviceContext, request));
    if (request != nullptr) {
        S().lastPixelFormatRequest = *request;
    }
    return Run<int>(outcome, [&]() -> int {
        if (WindowOfDeviceContext(deviceContext) == nullptr) {
            SetError(kErrorInvalidHandle);
            return 0;
        }
        if (request == nullptr || request->nSize != sizeof(PIXELFORMATDESCRIPTOR) ||
            request->nVersion != 1) {
            SetError(kErrorInvalidParameter);
            return 0;
        }
        return 5;  // what the driver under Wine picks for the game's request
    });
}

BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request) {
    auto outcome = Begin("SetPixelFormat", Args(deviceContext, format, request));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        WindowRecord* window = WindowOfDeviceContext(deviceContext);
        if (window == nullptr) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        // Only a format the display offers, and once per window (setting the same one again
        // succeeds). The system leaves the last error alone here.
        if (format < 1 || format > kPixelFormats ||
            (window->pixelFormat != 0 && window->pixelFormat != format)) {
            return FALSE;
        }
        window->pixelFormat = format;
        return TRUE;
    });
}

BOOL WINAPI SwapBuffers(HDC deviceContext) {
    auto outcome = Begin("SwapBuffers", Args(deviceContext));
    ++S().framesSwapped;
    return Run<BOOL>(outcome, [&]() -> BOOL {
        if (WindowOfDeviceContext(deviceContext) == nullptr) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
        return TRUE;
    });
}

HGLRC WINAPI wglCreateContext(HDC deviceContext) {
    auto outcome = Begin("wglCreateContext", Args(deviceContext));
    return Run<HGLRC>(outcome, [&]() -> HGLRC {
        WindowRecord* window = WindowOfDeviceContext(deviceContext);
        if (window == nullptr) {
            SetError(kErrorInvalidHandle);
            return nullptr;
        }
        if (window->pixelFormat == 0) {
            SetError(kErrorInvalidPixelFormat);
            return nullptr;
        }
        const uintptr_t context = S().nextRenderingContext++;
        S().renderingContexts.insert(context);
        return Handle<HGLRC>(context);
    });
}

BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC renderingContext) {
    auto outcome = Begin("wglMakeCurrent", Args(deviceContext, renderingContext));
    return Run<BOOL>(outcome, [&]() -> BOOL {
        if (renderingContext == nullptr) {
            S().currentContext = nullptr;
            return TRUE;
        }
        if (S().renderingContexts.count(reinterpret_cast<uintptr_t>(renderingContext)) == 0 ||
            WindowOfDeviceContext(deviceContext) == nullptr) {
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
        if (S().renderingContexts.erase(reinterpret_cast<uintptr_t>(renderingContext)) == 0) {
            SetError(kErrorInvalidHandle);
            return FALSE;
        }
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
    return Run<PROC>(outcome, [&]() -> PROC {
        // Without a context, or for a name it does not know, it gives null and leaves the last
        // error alone.
        if (name == nullptr || S().currentContext == nullptr) {
            return nullptr;
        }
        auto answer = S().procAddressAnswers.find(name);
        if (answer != S().procAddressAnswers.end()) {
            SetError(answer->second.second);
            return reinterpret_cast<PROC>(answer->second.first);
        }
        return GlFunctionAddress(name);
    });
}

namespace fake {

const PIXELFORMATDESCRIPTOR* LastPixelFormatRequest() {
    return S().lastPixelFormatRequest ? &*S().lastPixelFormatRequest : nullptr;
}

int LiveRenderingContexts() {
    return static_cast<int>(S().renderingContexts.size());
}

HGLRC CurrentRenderingContext() {
    return S().currentContext;
}

void ScriptProcAddress(const std::string& function, intptr_t answer, DWORD lastError) {
    S().procAddressAnswers[function] = {answer, lastError};
}

}  // namespace fake
