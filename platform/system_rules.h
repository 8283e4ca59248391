// What the platform layers share of the system's behaviour besides its texts: the error codes
// they leave behind, which library name is the OpenGL library and what it and the driver
// export, and what TranslateMessage makes of a key message. The window system's rules are in
// window_rules.h, the kernel's in kernel_rules.h. Used by every side of the platform (the host's
// test double, the browser's layer), so that they cannot come to differ there; the game's own
// sources never include this.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace system_rules {

// The codes of GetLastError that the platform sides leave behind, by Windows' numbers.
namespace errors {
enum : DWORD {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorSharingViolation = 32,
    kErrorNotSupported = 50,
    kErrorInvalidParameter = 87,
    kErrorInsufficientBuffer = 122,
    kErrorModNotFound = 126,
    kErrorProcNotFound = 127,
    kErrorMessageNotFound = 317,
    kErrorInvalidWindowHandle = 1400,
    kErrorCannotFindWindowClass = 1407,
    kErrorClassAlreadyExists = 1410,
    kErrorClassDoesNotExist = 1411,
    kErrorClassHasWindows = 1412,
    kErrorResourceNameNotFound = 1814,
    kErrorInvalidPixelFormat = 2000,
};
}  // namespace errors
using namespace errors;

// Windows' 64 KB rule: a name pointer below it is an integer resource or atom, never a string.
inline bool IsIntegerResource(const char* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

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

// A run-time OpenGL function as a side's driver hands it out.
struct DriverFunction {
    const char* name;
    PROC address;
};

// The function of that name in a side's table of them; null if it has none.
inline PROC FindDriverFunction(const DriverFunction* functions, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(functions[i].name, name) == 0) {
            return functions[i].address;
        }
    }
    return nullptr;
}

// wglGetProcAddress: the driver is asked only while a context is current, and answers only for
// what is newer than OpenGL 1.1 (the library's own exports are not its). Null otherwise, and
// the last error stays as it was in every case, found or not (seen under Wine).
inline PROC DriverProcAddress(LPCSTR name, HGLRC current, PROC (*askDriver)(const char* name)) {
    if (name == nullptr || current == nullptr) {
        return nullptr;
    }
    return askDriver(name);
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
