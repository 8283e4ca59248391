// What the perf programs share: the game started for real with its data, through the test double
// with recording off, and the run-time OpenGL functions pointed at stubs that do nothing, but for
// the matrix upload, which counts its calls (each frame makes three for each of its nine draws,
// so a frame that stopped drawing cannot pass for a fast one). Each program runs in the build
// folder, where the game's data is generated (KELVO_RUN_DIR).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "graphics/gl_entry_points.h"
#include "scene/scene.h"
#include "testdouble/fake.h"

namespace quiet_scene {

template <typename... Arguments>
void Ignore(const Arguments&...) {}

#define KELVO_DO_NOTHING(result, name, parameters, arguments) \
    inline result APIENTRY Nothing_##name parameters {        \
        Ignore arguments;                                     \
        return result();                                      \
    }
KELVO_GL_FUNCTIONS(KELVO_DO_NOTHING)
#undef KELVO_DO_NOTHING

constexpr long kUploadsPerFrame = 27;
inline long g_uploads = 0;

inline void APIENTRY CountUpload(GLint, GLsizei, GLboolean, const GLfloat*) {
    ++g_uploads;
}

struct EntryPoints {
#define KELVO_ENTRY_POINT_FIELD(result, name, parameters, arguments) name##Proc name;
    KELVO_GL_FUNCTIONS(KELVO_ENTRY_POINT_FIELD)
#undef KELVO_ENTRY_POINT_FIELD
};

inline EntryPoints g_loaded = {};

inline void PointEntryPointsAtNothing() {
#define KELVO_SAVE_AND_REPLACE(result, name, parameters, arguments) \
    g_loaded.name = name;                                           \
    name = &Nothing_##name;
    KELVO_GL_FUNCTIONS(KELVO_SAVE_AND_REPLACE)
#undef KELVO_SAVE_AND_REPLACE
    glUniformMatrix4fv = &CountUpload;
}

// The scene's release deletes its objects through the loaded table.
inline void RestoreEntryPoints() {
#define KELVO_RESTORE(result, name, parameters, arguments) name = g_loaded.name;
    KELVO_GL_FUNCTIONS(KELVO_RESTORE)
#undef KELVO_RESTORE
}

inline HINSTANCE Instance() {
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
}

// WinMain's start-up.
inline bool StartUp() {
    if (chdir(KELVO_RUN_DIR) != 0) {
        std::fprintf(stderr, "cannot enter %s, where the game's data is\n", KELVO_RUN_DIR);
        return false;
    }
    fake::Reset();
    fake::SetRecording(false);
    if (RegisterMainWindowClass(Instance()) == 0) {
        return false;
    }
    g_mainWindow = CreateMainWindow(Instance(), SW_SHOWDEFAULT);
    if (g_mainWindow == nullptr || !SetUpScene()) {
        for (const std::string& text : fake::DebugOutput()) {
            std::fprintf(stderr, "debugger output: %s\n", text.c_str());
        }
        return false;
    }
    return true;
}

inline void ShutDown() {
    ReleaseScene();
    DestroyMainWindow();
    UnregisterMainWindowClass(Instance());
}

}  // namespace quiet_scene
