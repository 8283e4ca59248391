/* A virtual game pad, for tests only: preloaded into the native game (LD_PRELOAD), it attaches
 * SDL's virtual joystick with a standard pad's buttons and axes once the game has started SDL's
 * game controller subsystem, and sets its buttons and axes as a test writes lines into the FIFO
 * named by KELVO_VIRTUAL_PAD_FIFO. These machines have no /dev/uinput, so no pad the kernel
 * knows can be made; the product carries no hook for this.
 *
 * It wraps the SDL calls that take events (SDL_PollEvent, SDL_WaitEvent, SDL_WaitEventTimeout,
 * SDL_PumpEvents) and SDL_GameControllerUpdate and SDL_JoystickUpdate: each applies the next line
 * waiting in the FIFO, on the game's own thread, and has SDL take it in at once
 * (SDL_JoystickUpdate, which makes the pad's events as a real pad's update does), then calls
 * SDL's own. (SDL's own calls do not always update: a program that takes events until none is
 * left makes SDL look at its devices once, so a press and its release set meanwhile would reach
 * it as no change at all.) A wait is cut into slices of 5 ms so that a line reaches a program
 * that waits for events.
 *
 * Lines (SDL's names of a game controller's buttons and axes):
 *     button a 1          press A (0 releases it); a b x y back guide start leftstick
 *                         rightstick leftshoulder rightshoulder dpup dpdown dpleft dpright
 *     axis leftx -32768   move an axis: leftx lefty rightx righty lefttrigger righttrigger
 * On stderr: "virtual pad: attached as <mapping>" once SDL has a game controller for it, and
 * "virtual pad: applied <n>: <line>" after line n (from 1) has been set and SDL has taken it in
 * (or "virtual pad: refused ..." for a line it cannot apply). */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int g_fifo = -1;
static SDL_Joystick* g_pad = NULL;
static int g_attachTried = 0;
static char g_pending[4096];
static size_t g_pendingLength = 0;
static long g_applied = 0;
static int g_depth = 0; /* SDL may call its own wrapped functions: only the outer call applies */

/* SDL's own function of that name, after this library in the search order. */
static void* Real(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (function == NULL) {
        fprintf(stderr, "virtual pad: no %s to wrap: %s\n", name, dlerror());
        abort();
    }
    return function;
}

typedef int (*TakeEvent)(SDL_Event* event);
typedef void (*Update)(void);
static Update g_joystickUpdate = NULL; /* SDL's own SDL_JoystickUpdate */
typedef int (*WaitEventFor)(SDL_Event* event, int timeout);

/* The wrapped function's own, looked up at its first call (POSIX's way from dlsym's pointer). */
#define REAL(name, type) \
    static type real_##name = NULL; \
    if (real_##name == NULL) { \
        *(void**)&real_##name = Real(#name); \
    }

static void Attach(void) {
    g_attachTried = 1;
    const char* path = getenv("KELVO_VIRTUAL_PAD_FIFO");
    if (path == NULL || *path == '\0') {
        fprintf(stderr, "virtual pad: KELVO_VIRTUAL_PAD_FIFO is not set; no pad\n");
        return;
    }
    /* Read and write: the FIFO stays open (never at its end) whoever writes into it. */
    g_fifo = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (g_fifo < 0) {
        fprintf(stderr, "virtual pad: cannot open %s: %s\n", path, strerror(errno));
        return;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Kelvo test pad (virtual)";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        fprintf(stderr, "virtual pad: SDL_JoystickAttachVirtualEx failed: %s\n", SDL_GetError());
        return;
    }
    g_pad = SDL_JoystickOpen(index);
    if (g_pad == NULL) {
        fprintf(stderr, "virtual pad: SDL_JoystickOpen failed: %s\n", SDL_GetError());
        return;
    }
    /* Triggers rest at their least value. */
    SDL_JoystickSetVirtualAxis(g_pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(g_pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    char* mapping = SDL_IsGameController(index) ? SDL_GameControllerMappingForDeviceIndex(index)
                                                : NULL;
    if (mapping == NULL) {
        fprintf(stderr, "virtual pad: attached, but SDL gives it no game controller mapping\n");
        return;
    }
    fprintf(stderr, "virtual pad: attached as %s\n", mapping);
    SDL_free(mapping);
}

/* Sets what one line asks for; false when the line means nothing. */
static int Apply(const char* line) {
    char kind[16], name[32];
    long value;
    if (sscanf(line, "%15s %31s %ld", kind, name, &value) != 3) {
        return 0;
    }
    if (strcmp(kind, "button") == 0) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
        return button != SDL_CONTROLLER_BUTTON_INVALID && (value == 0 || value == 1) &&
               SDL_JoystickSetVirtualButton(g_pad, button, (Uint8)value) == 0;
    }
    if (strcmp(kind, "axis") == 0) {
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name);
        return axis != SDL_CONTROLLER_AXIS_INVALID && value >= SDL_JOYSTICK_AXIS_MIN &&
               value <= SDL_JOYSTICK_AXIS_MAX &&
               SDL_JoystickSetVirtualAxis(g_pad, axis, (Sint16)value) == 0;
    }
    return 0;
}

/* One line a call, set before SDL's call and told after it (SDL has taken it in then): a press
 * and a release in one call would reach SDL as no change at all. */
static char g_told[128];

static void Before(void) {
    g_told[0] = '\0';
    if (g_depth++ != 0) {
        return;
    }
    if (!g_attachTried && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
        Attach();
    }
    if (g_pad == NULL || g_fifo < 0) {
        return;
    }
    char* end = memchr(g_pending, '\n', g_pendingLength);
    while (end == NULL) {
        if (g_pendingLength == sizeof(g_pending)) {
            g_pendingLength = 0; /* a line longer than any command: dropped */
        }
        const ssize_t got = read(g_fifo, g_pending + g_pendingLength,
                                 sizeof(g_pending) - g_pendingLength);
        if (got <= 0) {
            return;
        }
        g_pendingLength += (size_t)got;
        end = memchr(g_pending, '\n', g_pendingLength);
    }
    *end = '\0';
    const size_t used = (size_t)(end - g_pending) + 1;
    if (g_pending[0] != '\0') {
        ++g_applied;
        if (Apply(g_pending)) {
            if (g_joystickUpdate == NULL) {
                *(void**)&g_joystickUpdate = Real("SDL_JoystickUpdate");
            }
            g_joystickUpdate();
            snprintf(g_told, sizeof(g_told), "applied %ld: %.100s", g_applied, g_pending);
        } else {
            fprintf(stderr, "virtual pad: refused %ld: %.100s\n", g_applied, g_pending);
        }
    }
    memmove(g_pending, g_pending + used, g_pendingLength - used);
    g_pendingLength -= used;
}

static void After(void) {
    if (--g_depth != 0) {
        return;
    }
    if (g_told[0] != '\0') {
        fprintf(stderr, "virtual pad: %s\n", g_told);
        g_told[0] = '\0';
    }
}

int SDL_PollEvent(SDL_Event* event) {
    REAL(SDL_PollEvent, TakeEvent);
    Before();
    const int result = real_SDL_PollEvent(event);
    After();
    return result;
}

void SDL_PumpEvents(void) {
    REAL(SDL_PumpEvents, Update);
    Before();
    real_SDL_PumpEvents();
    After();
}

void SDL_GameControllerUpdate(void) {
    REAL(SDL_GameControllerUpdate, Update);
    Before();
    real_SDL_GameControllerUpdate();
    After();
}

void SDL_JoystickUpdate(void) {
    REAL(SDL_JoystickUpdate, Update);
    Before();
    real_SDL_JoystickUpdate();
    After();
}

/* A wait in slices, lines applied between them; timeout < 0 waits for ever. */
static int WaitInSlices(SDL_Event* event, int timeout) {
    REAL(SDL_WaitEventTimeout, WaitEventFor);
    const Uint64 deadline = SDL_GetTicks64() + (Uint64)(timeout < 0 ? 0 : timeout);
    for (;;) {
        int slice = 5;
        if (timeout >= 0) {
            const Uint64 now = SDL_GetTicks64();
            slice = now >= deadline ? 0 : (int)SDL_min(deadline - now, 5);
        }
        Before();
        const int result = real_SDL_WaitEventTimeout(event, slice);
        After();
        if (result != 0 || (timeout >= 0 && SDL_GetTicks64() >= deadline)) {
            return result;
        }
    }
}

int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
    return WaitInSlices(event, timeout);
}

int SDL_WaitEvent(SDL_Event* event) {
    return WaitInSlices(event, -1);
}
