/* A stand-in for a display's vertical blank, for tests only: preloaded into the native game
 * (LD_PRELOAD), it makes every SDL_GL_SwapWindow return at the next tick of a steady schedule of
 * KELVO_VSYNC_STANDIN_HZ ticks a second (CLOCK_MONOTONIC), after the real swap, as a swap that
 * waits for a display of that rate does. Xvfb has no vertical blank: without this a swap returns
 * at once. The product knows nothing of it; tests/e2e/test_pace.py preloads it.
 *
 * The schedule starts at the first swap; a swap that comes a whole period or more late waits for
 * the next tick of the same schedule, as a late frame waits for the next blank. Unset, empty or
 * not a rate between 1 and 10000: swaps are left alone (a word on stderr says so).
 *
 * Built as kelvo_vsync_standin.so by tests/linux/CMakeLists.txt (the host preset configured with
 * KELVO_LINUX_GAME), or by hand: cc -shared -fPIC -O2 -o vsync_standin.so vsync_standin.c -ldl
 *     LD_PRELOAD=$PWD/vsync_standin.so KELVO_VSYNC_STANDIN_HZ=144 build/linux/kelvo */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef void (*SwapWindow)(void* window);

static int64_t Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void SleepUntil(int64_t when) {
    struct timespec until = {(time_t)(when / 1000000000), (long)(when % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
    }
}

/* The period in ns, read once; 0 leaves swaps alone. */
static int64_t Period(void) {
    static int read = 0;
    static int64_t period = 0;
    if (!read) {
        read = 1;
        const char* text = getenv("KELVO_VSYNC_STANDIN_HZ");
        char* end = NULL;
        const double hz = text != NULL ? strtod(text, &end) : 0.0;
        if (text != NULL && end != text && *end == '\0' && hz >= 1.0 && hz <= 10000.0) {
            period = (int64_t)(1e9 / hz + 0.5);
            fprintf(stderr, "vsync stand-in: swaps return at %g Hz ticks\n", hz);
        } else {
            fprintf(stderr, "vsync stand-in: KELVO_VSYNC_STANDIN_HZ not a rate (%s); swaps "
                            "left alone\n", text != NULL ? text : "unset");
        }
    }
    return period;
}

void SDL_GL_SwapWindow(void* window) {
    static SwapWindow real = NULL;
    static int64_t firstTick = -1;
    if (real == NULL) {
        /* POSIX's way to a function from dlsym's object pointer. */
        *(void**)&real = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
        if (real == NULL) {
            fprintf(stderr, "vsync stand-in: no SDL_GL_SwapWindow to wrap: %s\n", dlerror());
            abort();
        }
    }
    real(window);
    const int64_t period = Period();
    if (period == 0) {
        return;
    }
    const int64_t now = Now();
    if (firstTick < 0) {
        firstTick = now;
    }
    /* The first tick after now: the blank this swap is shown at. */
    const int64_t ticks = (now - firstTick) / period + 1;
    SleepUntil(firstTick + ticks * period);
}
