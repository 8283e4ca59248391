/* The ball's place in every frame, with the frame's times, for tests only: preloaded into the
 * native game (LD_PRELOAD), it writes a line a frame into the file named by KELVO_BALL_TRACE_FILE:
 *
 *     <frame> <clock ns> <upload ns> <swap ns> <x> <y>
 *
 * frame counted from 0; x and y the translation (elements 3 and 7) of the frame's first upload to
 * uniform location 0 (the ball's g_transform_localToWorld: it is drawn first), as the game sent
 * it; the times on CLOCK_MONOTONIC: when the game last read its clock before that upload (SDL's
 * performance counter, which the side's QueryPerformanceCounter reads: the frame timer's reading
 * that gives the frame its time), when the upload was made, and when the frame's swap returned.
 * Each line is written whole at the swap, so a reader never sees half a frame.
 *
 * apitrace shows the same uploads, but not when they were made, and reads its whole trace at
 * every look; this costs a write a frame. It wraps SDL_GL_GetProcAddress (the game's entry points
 * come from it) to hand out its own glUniformMatrix4fv, SDL_GetPerformanceCounter and
 * SDL_GL_SwapWindow. The product knows nothing of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*UniformMatrix)(int location, int count, unsigned char transpose,
                              const float* value);
typedef void* (*GetProcAddress)(const char* name);
typedef void (*SwapWindow)(void* window);
typedef uint64_t (*PerformanceCounter)(void);

static UniformMatrix g_uniformMatrix = NULL;
static int g_file = -2; /* -2: not opened yet; -1: no file */
static long g_frame = 0;
static int g_seen = 0;  /* the frame's ball upload is recorded */
static int64_t g_uploadNs = 0;
static int64_t g_clockReadNs = 0; /* the last reading of the game's clock */
static int64_t g_frameClockNs = 0; /* the reading before the frame's ball upload */
static float g_x = 0.0f, g_y = 0.0f;

static int64_t Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void* Next(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (function == NULL) {
        fprintf(stderr, "ball trace: no %s to wrap: %s\n", name, dlerror());
        abort();
    }
    return function;
}

static void TracedUniformMatrix(int location, int count, unsigned char transpose,
                                const float* value) {
    if (location == 0 && !g_seen && value != NULL) {
        g_seen = 1;
        g_uploadNs = Now();
        g_frameClockNs = g_clockReadNs;
        g_x = value[3];
        g_y = value[7];
    }
    g_uniformMatrix(location, count, transpose, value);
}

void* SDL_GL_GetProcAddress(const char* name) {
    static GetProcAddress next = NULL;
    if (next == NULL) {
        /* POSIX's way to a function from dlsym's object pointer. */
        *(void**)&next = Next("SDL_GL_GetProcAddress");
    }
    void* function = next(name);
    if (function != NULL && name != NULL && strcmp(name, "glUniformMatrix4fv") == 0) {
        *(void**)&g_uniformMatrix = function;
        *(UniformMatrix*)&function = TracedUniformMatrix;
    }
    return function;
}

uint64_t SDL_GetPerformanceCounter(void) {
    static PerformanceCounter next = NULL;
    if (next == NULL) {
        *(void**)&next = Next("SDL_GetPerformanceCounter");
    }
    g_clockReadNs = Now();
    return next();
}

void SDL_GL_SwapWindow(void* window) {
    static SwapWindow next = NULL;
    if (next == NULL) {
        *(void**)&next = Next("SDL_GL_SwapWindow");
    }
    next(window);
    if (g_file == -2) {
        const char* path = getenv("KELVO_BALL_TRACE_FILE");
        g_file = path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
        if (g_file < 0) {
            fprintf(stderr, "ball trace: cannot write KELVO_BALL_TRACE_FILE (%s)\n",
                    path != NULL ? path : "unset");
        }
    }
    if (!g_seen) {
        return;
    }
    g_seen = 0;
    if (g_file >= 0) {
        char line[160];
        const int length = snprintf(line, sizeof(line), "%ld %lld %lld %lld %.9g %.9g\n",
                                    g_frame, (long long)g_frameClockNs, (long long)g_uploadNs,
                                    (long long)Now(), (double)g_x, (double)g_y);
        if (write(g_file, line, (size_t)length) != length) {
            fprintf(stderr, "ball trace: a frame's line was not written whole\n");
        }
    }
    ++g_frame;
}
