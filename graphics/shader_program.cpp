// Shader programs: reading a shader program file, compiling and attaching its two shaders,
// linking and looking up the transform uniforms; binding with the render states, and release.
// Failures go to the debugger output where they happen; a failed build never fails the load.
#include "graphics/shader_program.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/debug_output.h"
#include "graphics/file_bytes.h"
#include "graphics/gl_entry_points.h"
#include "graphics/gl_error.h"
#include "graphics/shader_source.h"

namespace {

// How to read one kind of object's info log, and what to say when that fails.
struct InfoLogReader {
    glGetShaderivProc getLength;  // glGetShaderiv or glGetProgramiv: the same signature
    glGetShaderInfoLogProc getLog;
    const char* lengthFailed;
    const char* logFailed;
    const char* whoseLog;  // for the allocation failure: "the link log of the program"
};

// The only differences between the vertex and the fragment compile step.
struct ShaderKind {
    GLenum type;
    const char* noName;
    const char* createFailed;
    const char* sourceFailed;
    const char* compileFailed;
    const char* logLengthFailed;
    const char* logFailed;
    const char* whoseLog;
    const char* statusFailed;
    const char* didNotCompile;
    const char* attachFailed;
    const char* deleteFailed;
};

const ShaderKind kVertexShader = {
    GL_VERTEX_SHADER,
    "OpenGL failed to get an unused vertex shader ID",
    "OpenGL failed to get an unused vertex shader ID: ",
    "OpenGL failed to set the vertex shader source code: ",
    "OpenGL failed to compile the vertex shader source code: ",
    "OpenGL failed to get the length of the vertex shader compilation info: ",
    "OpenGL failed to get compilation info of the vertex shader source code: ",
    "the compilation log of the vertex shader",
    "OpenGL failed to find out if compilation of the vertex shader source code succeeded: ",
    "The vertex shader failed to compile:\n",
    "OpenGL failed to attach the vertex shader to the program: ",
    "OpenGL failed to delete the vertex shader ID: ",
};

const ShaderKind kFragmentShader = {
    GL_FRAGMENT_SHADER,
    "OpenGL failed to get an unused fragment shader ID",
    "OpenGL failed to get an unused fragment shader ID: ",
    "OpenGL failed to set the fragment shader source code: ",
    "OpenGL failed to compile the fragment shader source code: ",
    "OpenGL failed to get the length of the fragment shader compilation info: ",
    "OpenGL failed to get compilation info of the fragment shader source code: ",
    "the compilation log of the fragment shader",
    "OpenGL failed to find out if compilation of the fragment shader source code succeeded: ",
    "The fragment shader failed to compile:\n",
    "OpenGL failed to attach the fragment shader to the program: ",
    "OpenGL failed to delete the fragment shader ID: ",
};

// A reported length of 0 gives an empty log; the log is asked for all the same. A driver's
// negative length counts as 0.
bool ReadInfoLog(GLuint object, const InfoLogReader& reader, std::string& log) {
    log.clear();
    GLint length = 0;
    reader.getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (!CheckGlError(reader.lengthFailed)) {
        return false;
    }
    length = std::max<GLint>(length, 0);
    const size_t size = length == 0 ? 1 : static_cast<size_t>(length);
    const std::unique_ptr<GLchar[]> buffer(new (std::nothrow) GLchar[size]);
    if (!buffer) {
        WriteDebugMessage("Failed to allocate " + std::to_string(size) + " bytes for " +
                          reader.whoseLog);
        return false;
    }
    // A driver that writes nothing, or no NUL, must still leave a C string behind.
    buffer[0] = '\0';
    reader.getLog(object, length, nullptr, buffer.get());
    if (!CheckGlError(reader.logFailed)) {
        return false;
    }
    buffer[size - 1] = '\0';
    log = buffer.get();
    return true;
}

// From handing over the source to attaching, up to the first failure; the caller cleans up
// either way.
bool CompileAndAttachSource(GLuint programId, GLuint shader, const char* source,
                            const ShaderKind& kind) {
    const GLchar* const sources[] = {source};
    glShaderSource(shader, 1, sources, nullptr);
    if (!CheckGlError(kind.sourceFailed)) {
        return false;
    }
    glCompileShader(shader);
    if (!CheckGlError(kind.compileFailed)) {
        return false;
    }
    // Read whatever the outcome, shown only on failure.
    std::string log;
    const InfoLogReader reader = {glGetShaderiv, glGetShaderInfoLog, kind.logLengthFailed,
                                  kind.logFailed, kind.whoseLog};
    if (!ReadInfoLog(shader, reader, log)) {
        return false;
    }
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!CheckGlError(kind.statusFailed)) {
        return false;
    }
    if (status == GL_FALSE) {
        WriteDebugMessage(kind.didNotCompile + log);
        return false;
    }
    glAttachShader(programId, shader);
    return CheckGlError(kind.attachFailed);
}

bool CompileAndAttachShader(GLuint programId, const char* path, const ShaderKind& kind) {
    // Set before asking: an implementation that does not know the query leaves it unset. Its
    // error is read here so it is not blamed on glCreateShader; only an explicit no stops us.
    GLboolean compilerAvailable = GL_TRUE;
    glGetBooleanv(GL_SHADER_COMPILER, &compilerAvailable);
    glGetError();
    if (compilerAvailable == GL_FALSE) {
        WriteDebugMessage(
            "Compiling shaders at run-time isn't supported on this implementation (this should "
            "never happen)");
        return false;
    }

    char* source = nullptr;
    uint32_t sourceSize = 0;
    std::string readFailure;
    if (!ReadShaderSourceFile(path, &source, &sourceSize, &readFailure)) {
        WriteDebugMessage(readFailure);
        std::free(source);
        return false;
    }

    const GLuint shader = glCreateShader(kind.type);
    bool succeeded = CheckGlError(kind.createFailed);
    if (succeeded && shader == 0) {
        WriteDebugMessage(kind.noName);
        std::free(source);
        return false;
    }
    if (succeeded) {
        succeeded = CompileAndAttachSource(programId, shader, source, kind);
    }
    if (shader != 0) {
        // An attached shader is only flagged; it goes with the program.
        glDeleteShader(shader);
        CheckGlError(kind.deleteFailed);
    }
    std::free(source);
    return succeeded;
}

// Offset of the first NUL at or after start, or the size when there is none.
size_t FindNul(const std::vector<unsigned char>& bytes, size_t start) {
    for (size_t at = start; at < bytes.size(); ++at) {
        if (bytes[at] == 0) {
            return at;
        }
    }
    return bytes.size();
}

}  // namespace

bool ShaderProgram::Load(const char* path) {
    // Nothing here fails the caller's load: a file that is no shader program is reported and
    // changes nothing, and a failed build has reported itself.
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!ReadWholeFile(path, bytes, &problem)) {
        WriteDebugMessage("The shader program file \"" + std::string(path) + "\" " + problem);
        return true;
    }
    const size_t vertexPathEnd = FindNul(bytes, 0);
    const size_t fragmentPathEnd = FindNul(bytes, vertexPathEnd + 1);
    if (vertexPathEnd == bytes.size()) {
        problem = "has no NUL after its vertex shader path";
    } else if (fragmentPathEnd == bytes.size()) {
        problem = "has no NUL after its fragment shader path";
    } else if (fragmentPathEnd + 1 == bytes.size()) {
        problem = "ends before its render-state byte";
    }
    if (!problem.empty()) {
        WriteDebugMessage("The shader program file \"" + std::string(path) + "\" " + problem);
        return true;
    }

    renderStateFlags = bytes[fragmentPathEnd + 1];
    const char* text = reinterpret_cast<const char*>(bytes.data());
    Build(text, text + vertexPathEnd + 1);
    return true;
}

bool ShaderProgram::Build(const char* vertexShaderPath, const char* fragmentShaderPath) {
    programId = glCreateProgram();
    if (!CheckGlError("OpenGL failed to create a program: ")) {
        return false;
    }
    if (programId == 0) {
        WriteDebugMessage("OpenGL failed to create a program");
        return false;
    }

    // Neither result stops the build: a shader that failed is not attached, and the link says
    // what that means.
    CompileAndAttachVertexShader(vertexShaderPath);
    CompileAndAttachFragmentShader(fragmentShaderPath);

    glLinkProgram(programId);
    if (!CheckGlError("OpenGL failed to link the program: ")) {
        return false;
    }
    std::string log;
    const InfoLogReader reader = {glGetProgramiv, glGetProgramInfoLog,
                                  "OpenGL failed to get the length of the program link info: ",
                                  "OpenGL failed to get link info of the program: ",
                                  "the link log of the program"};
    if (!ReadInfoLog(programId, reader, log)) {
        return false;
    }
    GLint status = GL_FALSE;
    glGetProgramiv(programId, GL_LINK_STATUS, &status);
    if (!CheckGlError("OpenGL failed to find out if linking of the program succeeded: ")) {
        return false;
    }
    if (status == GL_FALSE) {
        WriteDebugMessage("The program failed to link:\n" + log);
        return false;
    }

    // -1 (no such active uniform) is fine: uploads to it do nothing.
    localToWorldLocation = glGetUniformLocation(programId, "g_transform_localToWorld");
    worldToViewLocation = glGetUniformLocation(programId, "g_transform_worldToView");
    viewToScreenLocation = glGetUniformLocation(programId, "g_transform_viewToScreen");
    return true;
}

bool ShaderProgram::CompileAndAttachVertexShader(const char* path) {
    return CompileAndAttachShader(programId, path, kVertexShader);
}

bool ShaderProgram::CompileAndAttachFragmentShader(const char* path) {
    return CompileAndAttachShader(programId, path, kFragmentShader);
}

void ShaderProgram::Bind() {
    glUseProgram(programId);
    if ((renderStateFlags & AlphaBlending) != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    if ((renderStateFlags & DepthTesting) != 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask((renderStateFlags & DepthWriting) != 0 ? GL_TRUE : GL_FALSE);
}

void ShaderProgram::Release() {
    if (programId == 0) {
        return;
    }
    glDeleteProgram(programId);
    CheckGlError("OpenGL failed to delete the program: ");
    programId = 0;
}
