// What the double's modules share: the one state record, argument formatting, and the
// record-then-script step every function starts with.
#pragma once

#include <cstring>
#include <sstream>
#include <type_traits>
#include <utility>

#include "platform/kernel_rules.h"
#include "platform/window_rules.h"
#include "testdouble/fake.h"

namespace fake {
namespace detail {

// The vertex attributes a vertex array has, as many as the driver the game meets offers.
constexpr GLuint kGlVertexAttributes = 16;

struct ScriptRule {
    std::string function;
    CallPredicate when;
    Outcome outcome;
};

struct KeyScript {
    std::vector<SHORT> perFrame;
    size_t pressReported = SIZE_MAX;  // the element whose bit 0 a read has already taken
};

struct ScheduledMessage {
    int peekCall;
    MSG message;
};

struct OpenFile {
    std::string path;
    DWORD access;
    DWORD shareMode;
    int descriptor;  // -1 for a hold by "another process"
};

// What the simulated compiler reads from a shader's source.
struct GlslUniform {
    std::string name;
    std::string type;  // as declared: "float", "vec4", "mat4", ...
    GLint size;        // elements; 1 for a non-array
    bool isArray;
    bool used;         // named on main's path
};

struct GlslShape {
    bool hasMain;
    std::vector<GlslUniform> uniforms;
};

GlslShape ReadGlsl(const std::string& source);

struct GlShader {
    GLenum type;
    std::string source;
    bool compiled;
    std::string log;
    bool deletePending;  // glDeleteShader while attached: it goes with its last program
    GlslShape shape;     // of the source as it was compiled
};

// An active uniform of a linked program and the values it holds.
struct GlUniform {
    std::string name;
    std::string type;
    GLint size;
    bool isArray;
    GLint location;  // of the first element; element i is at location + i
    std::vector<float> values;
};

struct GlProgram {
    std::vector<GLuint> attached;
    bool linked;
    std::string log;
    std::vector<GlUniform> uniforms;  // of the last successful link, in location order
};

struct GlVertexAttribute {
    bool enabled;
    GLuint buffer;  // the array buffer bound when its pointer was set
};

// What a vertex array object holds: the element-array binding and the attribute state.
struct GlVertexArray {
    GLuint elementBuffer = 0;
    GlVertexAttribute attributes[kGlVertexAttributes] = {};
};

struct State {
    std::vector<Call> calls;
    // Looked up by the caller's name without making a string of it.
    std::map<std::string, int, std::less<>> callCounts;
    // Every function passes the same literal as its name: found by address, a count needs no
    // text compared on every call.
    std::map<const char*, int*> callCountOfLiteral;
    bool recording = true;
    Call unrecordedCall;  // what script predicates see while recording is off
    std::vector<ScriptRule> rules;
    std::vector<std::string> debugOutput;
    DWORD lastError = 0;

    // Windows: classes, windows and the queue as the system keeps them, and what tests set
    system_rules::WindowSystem windowSystem;
    RECT frame = {5, 30, 5, 5};
    RECT defaultWindowRect = {100, 80, 740, 560};
    std::vector<ScheduledMessage> scheduled;
    std::function<void(int)> peekHook;
    std::vector<MessageBoxInfo> messageBoxes;
    std::function<void(const MessageBoxInfo&)> messageBoxHook;

    // Input and time
    std::map<int, KeyScript> keyScripts;
    int framesSwapped = 0;
    int64_t performanceFrequency = 10000000;
    std::vector<int64_t> counterValues;
    size_t counterReads = 0;

    // Memory, libraries, files
    system_rules::LocalMemory localMemory;
    int invalidLocalFrees = 0;
    system_rules::OpenGlLibrary openGlLibrary;
    std::map<uintptr_t, OpenFile> files;
    uintptr_t nextFile = 0x20010;
    DWORD readFileLimit = 0;

    // Device and rendering contexts
    std::optional<PIXELFORMATDESCRIPTOR> lastPixelFormatRequest;
    int screenDeviceContextTaken = 0;
    std::set<uintptr_t> renderingContexts;
    uintptr_t nextRenderingContext = 0x40010;
    HGLRC currentContext = nullptr;

    // OpenGL
    std::map<std::string, std::pair<intptr_t, DWORD>> procAddressAnswers;
    GLenum pendingGlError = GL_NO_ERROR;
    int glCallsWithoutContext = 0;
    std::map<GLenum, bool> enabled;  // kept once set, so toggling allocates nothing
    GLboolean depthMask = GL_TRUE;
    GLenum depthFunc = GL_LESS;
    GLuint nextBuffer = 1;
    GLuint nextVertexArray = 1;
    GLuint nextProgramOrShader = 1;  // programs and shaders share one set of names
    std::set<GLuint> buffers;
    std::map<GLuint, GlVertexArray> vertexArrays;
    GlVertexArray defaultVertexArray;  // name 0, which a compatibility context keeps
    int incompleteDraws = 0;
    std::map<GLuint, GlProgram> programs;
    std::map<GLuint, GlShader> shaders;
    ShaderCompiler compiler;
    ProgramLinker linker;
    ShaderCompilerQuery shaderCompilerQuery = ShaderCompilerQuery::Available;
    std::vector<UniformUpload> uniformUploads;
    GLuint boundArrayBuffer = 0;  // the element-array binding belongs to the vertex array
    GLuint boundVertexArray = 0;
    GLuint currentProgram = 0;
};

State& S();

void SetError(DWORD code);
void SetGlError(GLenum error);  // the first error sticks until glGetError reads it

// ---- Argument text ----

std::string Text(const char* text);  // quoted, "null", or "#n" for an integer resource
std::string Text(char* pointer);      // output buffers are shown as addresses
std::string Text(const void* pointer);
std::string Text(double value);
std::string Text(float value);

template <typename T>
std::string Text(T value) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(static_cast<unsigned long long>(value));
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        return Text(reinterpret_cast<const void*>(value));
    } else {
        return Text(static_cast<const void*>(value));
    }
}

// Nothing while recording is off: the texts would be thrown away.
template <typename... Arguments>
std::vector<std::string> Args(const Arguments&... arguments) {
    if (!S().recording) {
        return {};
    }
    return std::vector<std::string>{Text(arguments)...};
}

// ---- Recording and scripting ----

// Records the call and finds the first script rule that applies to it. The name must be a
// string literal: its address identifies the function.
std::optional<Outcome> Begin(const char* function, std::vector<std::string> args);
// Sets the scripted last error, and the scripted GL error unless one was already pending when
// the call began (the error flag keeps the first error until it is read).
void ApplyErrors(const std::optional<Outcome>& outcome, GLenum pendingAtStart);

template <typename T>
T FromScripted(intptr_t value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(value);
    } else {
        return static_cast<T>(value);
    }
}

// Runs a function's own behaviour unless a script replaces its result.
template <typename T, typename Behaviour>
T Run(const std::optional<Outcome>& outcome, Behaviour&& behaviour) {
    const GLenum pendingAtStart = S().pendingGlError;
    if constexpr (std::is_void_v<T>) {
        if (!(outcome && outcome->result)) {
            behaviour();
        }
        ApplyErrors(outcome, pendingAtStart);
    } else {
        if (outcome && outcome->result) {
            ApplyErrors(outcome, pendingAtStart);
            return FromScripted<T>(*outcome->result);
        }
        T result = behaviour();
        ApplyErrors(outcome, pendingAtStart);
        return result;
    }
}

template <typename T>
T Handle(uintptr_t value) {
    return reinterpret_cast<T>(value);
}

void CloseDescriptor(int descriptor);
void ForgetStrayCloses();

}  // namespace detail
}  // namespace fake
