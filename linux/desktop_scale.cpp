// The scale of an X desktop, which SDL 2 does not read: the resource Xft.dpi that desktops publish
// on the root window (RESOURCE_MANAGER). Apart from the rest of the side, as the X headers' names
// (Window, None, Bool) would meet the system's. desktop.cpp calls it.
#include <dlfcn.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "linux/display_choice.h"

namespace native {

double X11DesktopScale(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return 1.0;  // on Wayland the drawable comes at the output's scale by itself
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return 1.0;
    }
    // SDL has loaded Xlib for its X11 driver: its copy is asked, and nothing more is linked.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return 1.0;
    }
    using ResourceManagerString = char* (*)(Display*);
    ResourceManagerString resources = nullptr;
    void* symbol = dlsym(xlib, "XResourceManagerString");
    std::memcpy(&resources, &symbol, sizeof(symbol));
    const double scale =
        resources != nullptr ? ScaleOfResources(resources(info.info.x11.display)) : 1.0;
    dlclose(xlib);
    return scale;
}

}  // namespace native
