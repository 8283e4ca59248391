// OpenGL 1.1, GLU and the functions the game fetches at run time. Object names are tracked per
// kind, so a test can see what was created and what is still alive; errors follow the rules of
// the OpenGL reference where the game can meet them, and any call can raise a scripted one.
#include "graphics/gl_functions.h"
#include "testdouble/internal.h"

using namespace fake;
using namespace fake::detail;

namespace {

// Without a current context OpenGL calls do nothing; the double counts them as a fault.
template <typename T, typename Behaviour>
T RunGl(const std::optional<Outcome>& outcome, Behaviour&& behaviour) {
    if (S().currentContext == nullptr && !(outcome && outcome->result)) {
        ++S().glCallsWithoutContext;
        if constexpr (std::is_void_v<T>) {
            return;
        } else {
            return T{};
        }
    }
    return Run<T>(outcome, std::forward<Behaviour>(behaviour));
}

bool IsProgram(GLuint name) {
    return S().programs.count(name) != 0;
}

bool IsShader(GLuint name) {
    return S().shaders.count(name) != 0;
}

void GenerateNames(GLsizei n, GLuint* names, GLuint& next, std::set<GLuint>& live) {
    if (n < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        names[i] = next++;
        live.insert(names[i]);
    }
}

void DeleteNames(GLsizei n, const GLuint* names, std::set<GLuint>& live) {
    if (n < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    // Unknown names and 0 are silently ignored.
    for (GLsizei i = 0; i < n; ++i) {
        live.erase(names[i]);
    }
}

void Uniform(GLint location, GLsizei count) {
    if (count < 0) {
        SetGlError(GL_INVALID_VALUE);
    } else if (S().currentProgram == 0) {
        SetGlError(GL_INVALID_OPERATION);
    }
    static_cast<void>(location);  // -1 is silently ignored, as OpenGL does
}

void WriteLog(GLsizei bufferSize, GLsizei* length, GLchar* infoLog) {
    if (bufferSize < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    if (length != nullptr) {
        *length = 0;
    }
    if (infoLog != nullptr && bufferSize > 0) {
        infoLog[0] = '\0';
    }
}

// The double's behaviour of each run-time function; the recording stubs below call these.
namespace behaviour {

void glActiveTexture(GLenum texture) {
    if (texture < GL_TEXTURE0 || texture >= GL_TEXTURE0 + 32) {
        SetGlError(GL_INVALID_ENUM);
    }
}

void glAttachShader(GLuint program, GLuint shader) {
    if (!IsProgram(program) || !IsShader(shader)) {
        SetGlError(GL_INVALID_VALUE);
    }
}

void glBindBuffer(GLenum target, GLuint buffer) {
    if (target == GL_ARRAY_BUFFER) {
        S().boundArrayBuffer = buffer;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        S().boundElementBuffer = buffer;
    } else {
        SetGlError(GL_INVALID_ENUM);
    }
}

void glBindVertexArray(GLuint array) {
    if (array != 0 && S().vertexArrays.count(array) == 0) {
        SetGlError(GL_INVALID_OPERATION);
        return;
    }
    S().boundVertexArray = array;
}

void glBufferData(GLenum target, GLsizeiptr size, const void*, GLenum) {
    const GLuint bound = target == GL_ARRAY_BUFFER           ? S().boundArrayBuffer
                         : target == GL_ELEMENT_ARRAY_BUFFER ? S().boundElementBuffer
                                                             : 0;
    if (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER) {
        SetGlError(GL_INVALID_ENUM);
    } else if (size < 0) {
        SetGlError(GL_INVALID_VALUE);
    } else if (bound == 0) {
        SetGlError(GL_INVALID_OPERATION);
    }
}

void glCompileShader(GLuint shader) {
    if (!IsShader(shader)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    S().shaders[shader].compiled = true;
}

GLuint glCreateProgram() {
    const GLuint name = S().nextProgramOrShader++;
    S().programs.insert(name);
    return name;
}

GLuint glCreateShader(GLenum type) {
    if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) {
        SetGlError(GL_INVALID_ENUM);
        return 0;
    }
    const GLuint name = S().nextProgramOrShader++;
    S().shaders[name] = GlShader{type, false};
    return name;
}

void glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    DeleteNames(n, buffers, S().buffers);
}

void glDeleteProgram(GLuint program) {
    if (program == 0) {
        return;
    }
    if (!IsProgram(program)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    S().programs.erase(program);
    S().uniformLocations.erase(program);
}

void glDeleteVertexArrays(GLsizei n, const GLuint* arrays) {
    DeleteNames(n, arrays, S().vertexArrays);
}

void glDeleteShader(GLuint shader) {
    if (shader == 0) {
        return;
    }
    if (!IsShader(shader)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    S().shaders.erase(shader);
}

void glEnableVertexAttribArray(GLuint index) {
    if (index >= 16) {
        SetGlError(GL_INVALID_VALUE);
    }
}

void glGenBuffers(GLsizei n, GLuint* buffers) {
    GenerateNames(n, buffers, S().nextBuffer, S().buffers);
}

void glGenVertexArrays(GLsizei n, GLuint* arrays) {
    GenerateNames(n, arrays, S().nextVertexArray, S().vertexArrays);
}

void glGetProgramInfoLog(GLuint program, GLsizei bufferSize, GLsizei* length, GLchar* infoLog) {
    if (!IsProgram(program)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    WriteLog(bufferSize, length, infoLog);
}

void glGetProgramiv(GLuint program, GLenum name, GLint* value) {
    if (!IsProgram(program)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    switch (name) {
        case GL_LINK_STATUS: *value = GL_TRUE; break;
        case GL_DELETE_STATUS: *value = GL_FALSE; break;
        case GL_INFO_LOG_LENGTH: *value = 0; break;
        default: SetGlError(GL_INVALID_ENUM); break;
    }
}

void glGetShaderInfoLog(GLuint shader, GLsizei bufferSize, GLsizei* length, GLchar* infoLog) {
    if (!IsShader(shader)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    WriteLog(bufferSize, length, infoLog);
}

void glGetShaderiv(GLuint shader, GLenum name, GLint* value) {
    if (!IsShader(shader)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    switch (name) {
        case GL_COMPILE_STATUS: *value = S().shaders[shader].compiled ? GL_TRUE : GL_FALSE; break;
        case GL_DELETE_STATUS: *value = GL_FALSE; break;
        case GL_INFO_LOG_LENGTH: *value = 0; break;
        default: SetGlError(GL_INVALID_ENUM); break;
    }
}

GLint glGetUniformLocation(GLuint program, const GLchar* name) {
    if (!IsProgram(program)) {
        SetGlError(GL_INVALID_VALUE);
        return -1;
    }
    if (name == nullptr || std::strncmp(name, "gl_", 3) == 0) {
        return -1;
    }
    // Each new name of a program gets the next location.
    auto& locations = S().uniformLocations[program];
    auto inserted = locations.emplace(name, static_cast<GLint>(locations.size()));
    return inserted.first->second;
}

void glLinkProgram(GLuint program) {
    if (!IsProgram(program)) {
        SetGlError(GL_INVALID_VALUE);
    }
}

void glShaderSource(GLuint shader, GLsizei count, const GLchar* const*, const GLint*) {
    if (!IsShader(shader) || count < 0) {
        SetGlError(GL_INVALID_VALUE);
    }
}

void glUniform1fv(GLint location, GLsizei count, const GLfloat*) {
    Uniform(location, count);
}

void glUniform2fv(GLint location, GLsizei count, const GLfloat*) {
    Uniform(location, count);
}

void glUniform3fv(GLint location, GLsizei count, const GLfloat*) {
    Uniform(location, count);
}

void glUniform4fv(GLint location, GLsizei count, const GLfloat*) {
    Uniform(location, count);
}

void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean, const GLfloat*) {
    Uniform(location, count);
}

void glUseProgram(GLuint program) {
    if (program != 0 && !IsProgram(program)) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    S().currentProgram = program;
}

void glVertexAttribPointer(GLuint index, GLint size, GLenum, GLboolean, GLsizei stride,
                           const void* pointer) {
    if (index >= 16 || size < 1 || size > 4 || stride < 0) {
        SetGlError(GL_INVALID_VALUE);
    } else if (S().boundArrayBuffer == 0 && pointer != nullptr) {
        SetGlError(GL_INVALID_OPERATION);
    }
}

}  // namespace behaviour

// The recording stubs that wglGetProcAddress hands out.
#define KELVO_FAKE_GL_STUB(result, name, parameters, arguments)                 \
    result APIENTRY Fake_##name parameters {                                    \
        auto outcome = Begin(#name, Args arguments);                            \
        return RunGl<result>(outcome, [&]() { return behaviour::name arguments; }); \
    }
KELVO_GL_FUNCTIONS(KELVO_FAKE_GL_STUB)
#undef KELVO_FAKE_GL_STUB

typedef void (*AnyFunction)();

struct StubAddress {
    const char* name;
    AnyFunction address;
};

#define KELVO_FAKE_GL_ADDRESS(result, name, parameters, arguments) \
    {#name, reinterpret_cast<AnyFunction>(&Fake_##name)},
const StubAddress kStubAddresses[] = {KELVO_GL_FUNCTIONS(KELVO_FAKE_GL_ADDRESS)};
#undef KELVO_FAKE_GL_ADDRESS

}  // namespace

// ---- OpenGL 1.1 ----

void APIENTRY glEnable(GLenum capability) {
    auto outcome = Begin("glEnable", Args(capability));
    RunGl<void>(outcome, [&]() {
        if (capability != GL_CULL_FACE && capability != GL_DEPTH_TEST && capability != GL_BLEND) {
            SetGlError(GL_INVALID_ENUM);
            return;
        }
        S().enabled.insert(capability);
    });
}

void APIENTRY glDisable(GLenum capability) {
    auto outcome = Begin("glDisable", Args(capability));
    RunGl<void>(outcome, [&]() {
        if (capability != GL_CULL_FACE && capability != GL_DEPTH_TEST && capability != GL_BLEND) {
            SetGlError(GL_INVALID_ENUM);
            return;
        }
        S().enabled.erase(capability);
    });
}

void APIENTRY glBlendFunc(GLenum sourceFactor, GLenum destinationFactor) {
    auto outcome = Begin("glBlendFunc", Args(sourceFactor, destinationFactor));
    RunGl<void>(outcome, []() {});
}

void APIENTRY glDepthFunc(GLenum function) {
    auto outcome = Begin("glDepthFunc", Args(function));
    RunGl<void>(outcome, [&]() {
        if (function < 0x0200 || function > 0x0207) {
            SetGlError(GL_INVALID_ENUM);
            return;
        }
        S().depthFunc = function;
    });
}

void APIENTRY glDepthMask(GLboolean flag) {
    auto outcome = Begin("glDepthMask", Args(flag));
    RunGl<void>(outcome, [&]() { S().depthMask = flag; });
}

void APIENTRY glClear(GLbitfield mask) {
    auto outcome = Begin("glClear", Args(mask));
    RunGl<void>(outcome, [&]() {
        if ((mask & ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | 0x400)) != 0) {
            SetGlError(GL_INVALID_VALUE);
        }
    });
}

void APIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    auto outcome = Begin("glClearColor", Args(red, green, blue, alpha));
    RunGl<void>(outcome, []() {});
}

void APIENTRY glClearDepth(GLclampd depth) {
    auto outcome = Begin("glClearDepth", Args(depth));
    RunGl<void>(outcome, []() {});
}

void APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    auto outcome = Begin("glDrawElements", Args(mode, count, type, indices));
    RunGl<void>(outcome, [&]() {
        if (count < 0) {
            SetGlError(GL_INVALID_VALUE);
        } else if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) {
            SetGlError(GL_INVALID_ENUM);
        }
    });
}

GLenum APIENTRY glGetError() {
    auto outcome = Begin("glGetError", {});
    return RunGl<GLenum>(outcome, []() {
        const GLenum error = S().pendingGlError;
        S().pendingGlError = GL_NO_ERROR;
        return error;
    });
}

void APIENTRY glGetBooleanv(GLenum name, GLboolean* values) {
    auto outcome = Begin("glGetBooleanv", Args(name, values));
    RunGl<void>(outcome, [&]() {
        switch (name) {
            case GL_DEPTH_WRITEMASK: *values = S().depthMask; break;
            case GL_SHADER_COMPILER: *values = GL_TRUE; break;
            default: SetGlError(GL_INVALID_ENUM); break;
        }
    });
}

// ---- GLU ----

const GLubyte* APIENTRY gluErrorString(GLenum errorCode) {
    auto outcome = Begin("gluErrorString", Args(errorCode));
    return Run<const GLubyte*>(outcome, [&]() -> const GLubyte* {
        const char* text = nullptr;
        switch (errorCode) {
            case GL_NO_ERROR: text = "no error"; break;
            case GL_INVALID_ENUM: text = "invalid enumerant"; break;
            case GL_INVALID_VALUE: text = "invalid value"; break;
            case GL_INVALID_OPERATION: text = "invalid operation"; break;
            case 0x0503: text = "stack overflow"; break;
            case 0x0504: text = "stack underflow"; break;
            case GL_OUT_OF_MEMORY: text = "out of memory"; break;
            default: return nullptr;  // unknown codes have no text
        }
        return reinterpret_cast<const GLubyte*>(text);
    });
}

// ---- Test-facing operations ----

namespace fake {

PROC GlFunctionAddress(const std::string& function) {
    for (const StubAddress& stub : kStubAddresses) {
        if (function == stub.name) {
            return reinterpret_cast<PROC>(stub.address);
        }
    }
    return nullptr;
}

std::set<GLuint> LiveGlObjects(GlObjectKind kind) {
    switch (kind) {
        case GlObjectKind::Buffer: return S().buffers;
        case GlObjectKind::VertexArray: return S().vertexArrays;
        case GlObjectKind::Program: return S().programs;
        case GlObjectKind::Shader: {
            std::set<GLuint> names;
            for (const auto& entry : S().shaders) {
                names.insert(entry.first);
            }
            return names;
        }
    }
    return {};
}

int LiveGlObjectCount() {
    return static_cast<int>(S().buffers.size() + S().vertexArrays.size() + S().programs.size() +
                            S().shaders.size());
}

int GlCallsWithoutContext() {
    return S().glCallsWithoutContext;
}

bool IsGlEnabled(GLenum capability) {
    return S().enabled.count(capability) != 0;
}

GLboolean GlDepthMask() {
    return S().depthMask;
}

GLenum GlDepthFunc() {
    return S().depthFunc;
}

}  // namespace fake
