// What the platform layers share of the system's behaviour besides its texts: which library
// name is the OpenGL library and what it exports, and what TranslateMessage makes of a key
// message. Used by the host's test double and the browser's layer alike, so that the two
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

inline MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return msg;
}

// The key messages run from WM_KEYDOWN to here.
constexpr UINT kLastKeyMessage = 0x0109;
// lParam's context bit: Alt was down.
constexpr LPARAM kAltDown = LPARAM{1} << 29;

// What TranslateMessage does with `msg`: FALSE for anything but a key message (every key message
// counts as translated); for a key-down of a key with a character, `*character` is the character
// message (WM_SYSCHAR for a system key) that goes next in the queue, else its message is 0.
inline BOOL TranslateKey(const MSG& msg, MSG* character) {
    *character = MakeMessage(nullptr, 0, 0, 0);
    if (msg.message < WM_KEYDOWN || msg.message > kLastKeyMessage) {
        return FALSE;
    }
    const WPARAM key = CharacterOfKey(msg.wParam);
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && key != 0) {
        *character = MakeMessage(msg.hwnd, msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, key,
                                 msg.lParam);
    }
    return TRUE;
}

}  // namespace system_rules
