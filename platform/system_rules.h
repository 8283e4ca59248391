// What the platform layers share of the system's behaviour besides its texts: which library
// name is the OpenGL library and what it exports, and which keys give TranslateMessage a
// character. Used by the host's test double and the browser's layer alike, so that the two
// cannot come to differ there; the game's own sources never include this.
#pragma once

#include <cctype>
#include <cstring>

#include "platform/platform.h"

namespace system_rules {

// Module names are compared without regard to case, with or without the extension.
inline bool IsOpenGlLibraryName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    const char* const candidates[] = {"opengl32.dll", "opengl32"};
    for (const char* candidate : candidates) {
        const char* a = name;
        const char* b = candidate;
        while (*a != '\0' && std::tolower(static_cast<unsigned char>(*a)) == *b) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0') {
            return true;
        }
    }
    return false;
}

template <typename Function>
FARPROC Export(Function* function) {
    using AnyFunction = void (*)();  // the one type any function pointer passes through
    return reinterpret_cast<FARPROC>(reinterpret_cast<AnyFunction>(function));
}

// The system's OpenGL library exports OpenGL 1.1 and WGL; everything newer comes only through
// wglGetProcAddress. These are the exports of the subset the platform layers implement; null for
// any other name.
inline FARPROC OpenGlLibraryExport(const char* name) {
    const struct {
        const char* name;
        FARPROC address;
    } exports[] = {
        {"glBlendFunc", Export(&glBlendFunc)},
        {"glClear", Export(&glClear)},
        {"glClearColor", Export(&glClearColor)},
        {"glClearDepth", Export(&glClearDepth)},
        {"glDepthFunc", Export(&glDepthFunc)},
        {"glDepthMask", Export(&glDepthMask)},
        {"glDisable", Export(&glDisable)},
        {"glDrawElements", Export(&glDrawElements)},
        {"glEnable", Export(&glEnable)},
        {"glGetBooleanv", Export(&glGetBooleanv)},
        {"glGetError", Export(&glGetError)},
        {"wglCreateContext", Export(&wglCreateContext)},
        {"wglDeleteContext", Export(&wglDeleteContext)},
        {"wglGetCurrentContext", Export(&wglGetCurrentContext)},
        {"wglGetProcAddress", Export(&wglGetProcAddress)},
        {"wglMakeCurrent", Export(&wglMakeCurrent)},
    };
    for (const auto& entry : exports) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.address;
        }
    }
    return nullptr;
}

// The character TranslateMessage puts after a key-down, for the keys a US layout gives without
// modifiers; 0 for a key with none.
inline WPARAM CharacterOfKey(WPARAM key) {
    if (key == VK_ESCAPE || key == VK_SPACE || (key >= '0' && key <= '9')) {
        return key;
    }
    if (key >= 'A' && key <= 'Z') {
        return key - 'A' + 'a';
    }
    return 0;
}

}  // namespace system_rules
