/*
 * Takes the window's device context, gives it a double-buffered RGBA pixel format, then creates an
 * OpenGL context on it and makes that current. Each step needs the one before, so creation stops
 * at the first failure. Whatever handles g_renderContext holds by then tell DestroyRenderContext
 * what to undo, in reverse order.
 */
#include "graphics/render_context.h"

#include <cstring>
#include <string>

#include "app/debug_output.h"
#include "app/windows_error.h"

RenderContext g_renderContext = {};

namespace {

// Call this straight after the failing function: another Windows call in between could replace the
// last error read here.
void WriteWindowsFailure(const char* sentence) {
    WriteDebugMessage(sentence + GetLastWindowsErrorMessage());
}

}  // namespace

bool CreateRenderContext() {
    RenderContext& context = g_renderContext;

    context.deviceContext = GetDC(context.window);
    if (context.deviceContext == nullptr) {
        // GetDC sets no last error, so there is no system text to add.
        WriteDebugMessage("Windows failed to get the device context");
        return false;
    }

    // cDepthBits 0 without PFD_DEPTH_DONTCARE still asks for a depth buffer.
    PIXELFORMATDESCRIPTOR request;
    std::memset(&request, 0, sizeof(request));
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.iLayerType = PFD_MAIN_PLANE;

    // The result is the closest match, not necessarily an exact one; format indices start at 1, so
    // 0 means failure.
    const int format = ChoosePixelFormat(context.deviceContext, &request);
    if (format == 0) {
        WriteWindowsFailure("Windows couldn't choose the closest pixel format: ");
        return false;
    }
    // Must precede wglCreateContext, which needs a format on the device context; Windows lets a
    // window's format be set only once.
    if (!SetPixelFormat(context.deviceContext, format, &request)) {
        WriteWindowsFailure("Windows couldn't set the desired pixel format: ");
        return false;
    }

    context.renderingContext = wglCreateContext(context.deviceContext);
    if (context.renderingContext == nullptr) {
        WriteWindowsFailure("Windows failed to create an OpenGL rendering context: ");
        return false;
    }
    if (!wglMakeCurrent(context.deviceContext, context.renderingContext)) {
        WriteWindowsFailure("Windows failed to set the current OpenGL rendering context: ");
        return false;
    }
    return true;
}

void DestroyRenderContext() {
    RenderContext& context = g_renderContext;

    if (context.renderingContext != nullptr) {
        if (!wglMakeCurrent(context.deviceContext, nullptr)) {
            // Deleting a context that may still be current elsewhere is not safe.
            WriteWindowsFailure("Windows failed to unset the current OpenGL rendering context: ");
        } else if (!wglDeleteContext(context.renderingContext)) {
            WriteWindowsFailure("Windows failed to delete the OpenGL rendering context: ");
        }
        // Cleared even after a failure above, so a repeated call skips this block.
        context.renderingContext = nullptr;
    }
    if (context.deviceContext != nullptr) {
        // Needs the window handle, which is therefore cleared last.
        ReleaseDC(context.window, context.deviceContext);
        context.deviceContext = nullptr;
    }
    context.window = nullptr;
}
