// Fills the entry-point table. Drivers answer wglGetProcAddress with small bogus values instead
// of null for some names, so those count as failures too, and the system's OpenGL library is
// asked as a fallback for names that it exports itself.
#include "graphics/gl_entry_points.h"

#include <cstdint>

#include "app/windows_error.h"

#define KELVO_DEFINE_GL_POINTER(result, name, parameters, arguments) name##Proc name = nullptr;
KELVO_GL_FUNCTIONS(KELVO_DEFINE_GL_POINTER)
#undef KELVO_DEFINE_GL_POINTER

namespace {

bool IsValidDriverAddress(PROC address) {
    const intptr_t value = reinterpret_cast<intptr_t>(address);
    return value != 0 && value != 1 && value != 2 && value != 3 && value != -1;
}

// The generic function pointer type converts to and from any other without a cast warning.
typedef void (*AnyFunction)();

template <typename To, typename From>
To ToFunction(From address) {
    return reinterpret_cast<To>(reinterpret_cast<AnyFunction>(address));
}

}  // namespace

PROC GetGlFunctionAddress(const char* name, std::string* errorMessage) {
    PROC address = wglGetProcAddress(name);
    if (IsValidDriverAddress(address)) {
        return address;
    }

    // Only a null answer leaves a meaningful last error behind.
    std::string windowsError;
    if (address == nullptr) {
        windowsError = GetLastWindowsErrorMessage();
    }

    HMODULE module = LoadLibraryA("Opengl32.dll");
    if (module != nullptr) {
        // The library is also linked at load time, so the address outlives this reference.
        FARPROC exported = GetProcAddress(module, name);
        FreeLibrary(module);
        if (exported != nullptr) {
            return ToFunction<PROC>(exported);
        }
    }

    if (errorMessage != nullptr) {
        *errorMessage = "Windows failed to find the address of the OpenGL function \"";
        *errorMessage += name;
        *errorMessage += "\"";
        if (!windowsError.empty()) {
            *errorMessage += ": ";
            *errorMessage += windowsError;
        }
    }
    return nullptr;
}

bool LoadOpenGlExtensions(std::string* errorMessage) {
    if (wglGetCurrentContext() == nullptr) {
        if (errorMessage != nullptr) {
            *errorMessage = "OpenGL extensions can't be loaded without a current OpenGL context";
        }
        return false;
    }

#define KELVO_LOAD_GL_POINTER(result, name, parameters, arguments)              \
    name = ToFunction<name##Proc>(GetGlFunctionAddress(#name, errorMessage)); \
    if (name == nullptr) {                                                      \
        return false;                                                           \
    }
    KELVO_GL_FUNCTIONS(KELVO_LOAD_GL_POINTER)
#undef KELVO_LOAD_GL_POINTER

    return true;
}
