// The desktop's own WGL and GDI calls: a context is an OpenGL context SDL makes on the game's
// desktop window (a compatibility profile where the driver offers one, else a core one, of the
// version the game's shaders need), the run-time functions come from SDL's driver lookup, and a
// swap is SDL's, on the next tick of the 60 Hz schedule (pace.cpp), at the display's rate where
// the driver can keep it. The rest is the program side's (platform/program_wgl.cpp).
#include <cstdio>
#include <cstring>

#include "graphics/gl_functions.h"
#include "linux/internal.h"

using namespace native;

namespace {

constexpr int kMostContexts = sizeof(Desktop::contexts) / sizeof(Desktop::contexts[0]);

const char* const kDriverFunctions[] = {
#define KELVO_NAME_FUNCTION(result, name, parameters, arguments) #name,
    KELVO_GL_FUNCTIONS(KELVO_NAME_FUNCTION)
#undef KELVO_NAME_FUNCTION
};

SDL_GLContext MakeContext(SDL_Window* window) {
    const int profiles[] = {SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, SDL_GL_CONTEXT_PROFILE_CORE};
    for (const int profile : profiles) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
            return context;
        }
    }
    return nullptr;
}

}  // namespace

namespace system_rules {

int CreateSideContext(HDC) {
    Desktop& desktop = TheDesktop();
    int number = 1;
    while (number < kMostContexts && desktop.contexts[number] != nullptr) {
        ++number;
    }
    // SDL makes a new context current; wglCreateContext leaves the current one as it was.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    const bool possible = desktop.window != nullptr && number != kMostContexts;
    SDL_GLContext context = possible ? MakeContext(desktop.window) : nullptr;
    SDL_GL_MakeCurrent(desktop.window, previous);
    if (context == nullptr) {
        SetSideError(kErrorNotSupported);
        return 0;
    }
    desktop.contexts[number] = context;
    return number;
}

void MakeSideContextCurrent(HDC, int context) {
    Desktop& desktop = TheDesktop();
    if (desktop.window == nullptr) {
        return;
    }
    SDL_GL_MakeCurrent(desktop.window, context == 0 ? nullptr : desktop.contexts[context]);
    NoteCurrentContext(context);
    if (context == 0) {
        return;
    }
    // Swaps at the display's rate, late ones at once where the driver can (adaptive).
    if (SDL_GL_SetSwapInterval(-1) != 0) {
        SDL_GL_SetSwapInterval(1);
    }
    // Which OpenGL the game draws with, once, where a player's report can quote it.
    if (!desktop.toldRenderer) {
        desktop.toldRenderer = true;
        using GetString = const unsigned char* (*)(unsigned int);
        if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
            const unsigned char* renderer = getString(0x1F01);  // GL_RENDERER
            const unsigned char* version = getString(0x1F02);   // GL_VERSION
            std::fprintf(stderr, "kelvo: OpenGL %s on %s\n",
                         version ? reinterpret_cast<const char*>(version) : "?",
                         renderer ? reinterpret_cast<const char*>(renderer) : "?");
        }
    }
}

void DeleteSideContext(int context) {
    Desktop& desktop = TheDesktop();
    if (context > 0 && context < kMostContexts && desktop.contexts[context] != nullptr) {
        SDL_GL_DeleteContext(desktop.contexts[context]);
        desktop.contexts[context] = nullptr;
        desktop.viewportKnown[context] = false;
    }
}

PROC SideDriverFunction(const char* name) {
    for (const char* function : kDriverFunctions) {
        if (std::strcmp(function, name) == 0) {
            return reinterpret_cast<PROC>(SDL_GL_GetProcAddress(name));
        }
    }
    return nullptr;
}

}  // namespace system_rules

BOOL WINAPI SwapBuffers(HDC deviceContext) {
    if (WindowOfDeviceContext(Side().windowSystem, deviceContext) == nullptr ||
        TheDesktop().window == nullptr) {
        SetSideError(kErrorInvalidHandle);
        return FALSE;
    }
    AwaitFrameTick();
    SDL_GL_SwapWindow(TheDesktop().window);
    AwaitShown();
    CoverDrawable();  // the next frame's, on the drawable as it is now
    PollPads();       // the next frame's keys
    return TRUE;
}
