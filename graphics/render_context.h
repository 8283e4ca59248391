// The one OpenGL rendering context, on the main window's own device context.
#pragma once

#include "platform/platform.h"

struct RenderContext {
    HWND window;            // copy of the main window's handle, written by scene set-up
    HDC deviceContext;      // null while none is held
    HGLRC renderingContext; // null while none exists
};

extern RenderContext g_renderContext;

// Requires window set and the other fields null. True when the context is current. On false one
// message has been written and everything acquired stays for DestroyRenderContext.
bool CreateRenderContext();

// Safe in any state and when repeated; afterwards all three fields are null. The scene's OpenGL
// objects must be deleted before, while the context is still current.
void DestroyRenderContext();
