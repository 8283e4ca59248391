// OpenGL 1.1, GLU and the functions the game fetches at run time. Object names are tracked per
// kind, so a test can see what was created and what is still alive; errors follow the rules of
// the OpenGL reference where the game can meet them, and any call can raise a scripted one.
#include "graphics/gl_functions.h"
#include "platform/system_texts.h"
#include "testdouble/internal.h"

#include <algorithm>
#include <cstdlib>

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

// A name that is no object is an invalid value; a shader where a program belongs, or the other
// way round, is an invalid operation.
bool CheckProgram(GLuint name) {
    if (IsProgram(name)) {
        return true;
    }
    SetGlError(IsShader(name) ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
    return false;
}

bool CheckShader(GLuint name) {
    if (IsShader(name)) {
        return true;
    }
    SetGlError(IsProgram(name) ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
    return false;
}

// The vertex array in use: the bound one, or the default one of name 0.
GlVertexArray& CurrentVertexArray() {
    State& s = S();
    return s.boundVertexArray == 0 ? s.defaultVertexArray : s.vertexArrays[s.boundVertexArray];
}

// How many floats one element of a uniform of this type holds; 0 for the types that no
// glUniform*fv function the game uses can set (integers, samplers, other matrices).
int FloatsOf(const std::string& type) {
    static const std::pair<const char*, int> kTypes[] = {
        {"float", 1}, {"vec2", 2}, {"vec3", 3}, {"vec4", 4},
        {"bool", 1},  {"bvec2", 2}, {"bvec3", 3}, {"bvec4", 4}, {"mat4", 16}, {"mat4x4", 16}};
    for (const auto& known : kTypes) {
        if (type == known.first) {
            return known.second;
        }
    }
    return 0;
}

// The active uniform that owns a location in the program, or null.
GlUniform* UniformAt(GlProgram& program, GLint location) {
    for (GlUniform& uniform : program.uniforms) {
        if (location >= uniform.location && location < uniform.location + uniform.size) {
            return &uniform;
        }
    }
    return nullptr;
}

// Records the upload, checks it as OpenGL does for the program in use, and stores the values.
// A function or count that does not fit the uniform's declared type stores nothing.
void Uniform(const char* function, GLint location, GLsizei count, const GLfloat* values,
             int floatsPerElement, bool transpose = false) {
    State& s = S();
    if (s.recording) {
        UniformUpload upload{function, s.currentProgram, location, count, {}};
        if (count > 0 && values != nullptr) {
            upload.values.assign(values, values + count * floatsPerElement);
        }
        s.uniformUploads.push_back(upload);
    }
    auto program = s.programs.find(s.currentProgram);
    if (program == s.programs.end() || !program->second.linked) {
        SetGlError(GL_INVALID_OPERATION);  // before anything else, location -1 included
        return;
    }
    if (count < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    if (location == -1) {
        return;  // silently ignored, as OpenGL does
    }
    GlUniform* uniform = UniformAt(program->second, location);
    if (uniform == nullptr || FloatsOf(uniform->type) != floatsPerElement ||
        (count > 1 && !uniform->isArray)) {
        SetGlError(GL_INVALID_OPERATION);
        return;
    }
    // Elements past the end of an array are ignored.
    const GLint first = location - uniform->location;
    const GLsizei elements = std::min<GLsizei>(count, uniform->size - first);
    if (values != nullptr && elements > 0) {
        std::copy(values, values + elements * floatsPerElement,
                  uniform->values.begin() + first * floatsPerElement);
        // A transposed matrix is sent row by row; OpenGL stores it column by column.
        for (GLsizei element = 0; transpose && element < elements; ++element) {
            float* matrix = &uniform->values[static_cast<size_t>((first + element) * 16)];
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < row; ++column) {
                    std::swap(matrix[row * 4 + column], matrix[column * 4 + row]);
                }
            }
        }
    }
}

// Copies as much of a log as fits, always terminated, as drivers do.
void WriteLog(const std::string& log, GLsizei bufferSize, GLsizei* length, GLchar* infoLog) {
    if (bufferSize < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    GLsizei copied = 0;
    if (infoLog != nullptr && bufferSize > 0) {
        copied = static_cast<GLsizei>(std::min<size_t>(log.size(), static_cast<size_t>(bufferSize - 1)));
        std::memcpy(infoLog, log.data(), static_cast<size_t>(copied));
        infoLog[copied] = '\0';
    }
    if (length != nullptr) {
        *length = copied;
    }
}

GLint LogLength(const std::string& log) {
    return log.empty() ? 0 : static_cast<GLint>(log.size() + 1);
}

// Only an "#error" line fails to compile: a missing main is the linker's to find, as with a
// driver.
bool DefaultCompiler(GLenum, const std::string& source, std::string& log) {
    const size_t directive = source.find("#error");
    if (directive != std::string::npos) {
        const size_t end = source.find('\n', directive);
        log = "0:1(1): error: " + source.substr(directive, end - directive) + "\n";
        return false;
    }
    return true;
}

const char* StageName(GLenum type) {
    return type == GL_VERTEX_SHADER ? "vertex" : "fragment";
}

// Links whatever stages are attached, one or both (a compatibility context puts the fixed
// functions in place of a missing stage, and links an empty program too). Fails, with the logs
// Mesa writes, on a shader that did not compile, a stage without exactly one main, or a uniform
// declared with two types.
bool DefaultLinker(const std::vector<GLuint>& shaders, std::string& log) {
    for (GLuint name : shaders) {
        if (!S().shaders.at(name).compiled) {
            log = "error: linking with uncompiled/unspecialized shader";
            return false;
        }
    }
    for (GLenum stage : {GLenum{GL_VERTEX_SHADER}, GLenum{GL_FRAGMENT_SHADER}}) {
        int present = 0;
        int mains = 0;
        for (GLuint name : shaders) {
            const GlShader& shader = S().shaders.at(name);
            present += shader.type == stage ? 1 : 0;
            mains += shader.type == stage && shader.shape.hasMain ? 1 : 0;
        }
        if (present > 0 && mains == 0) {
            log = std::string("error: ") + StageName(stage) + " shader lacks `main'\n";
            return false;
        }
        if (mains > 1) {
            log = "error: function `main' is multiply defined\n";
            return false;
        }
    }
    std::map<std::string, std::string> typeOfUniform;
    for (GLuint name : shaders) {
        for (const GlslUniform& uniform : S().shaders.at(name).shape.uniforms) {
            auto known = typeOfUniform.emplace(uniform.name, uniform.type).first;
            if (known->second != uniform.type) {
                log = "error: uniform `" + uniform.name + "' declared as type `" + uniform.type +
                      "' and type `" + known->second + "'\n";
                return false;
            }
        }
    }
    return true;
}

// The active uniforms of a linked program: those that some stage uses, the vertex stage's first,
// each in order of declaration. A driver places them where it likes; here they start at a place
// that depends on the program and leave a gap after each, so nothing can count on 0 to n-1 or on
// two programs agreeing.
std::vector<GlUniform> ActiveUniformsOf(GLuint program, const std::vector<GLuint>& shaders) {
    std::set<std::string> used;
    for (GLuint name : shaders) {
        for (const GlslUniform& declared : S().shaders.at(name).shape.uniforms) {
            if (declared.used) {
                used.insert(declared.name);
            }
        }
    }
    std::vector<GlUniform> uniforms;
    GLint location = 2 + static_cast<GLint>(program % 3) * 5;
    for (GLenum stage : {GLenum{GL_VERTEX_SHADER}, GLenum{GL_FRAGMENT_SHADER}}) {
        for (GLuint name : shaders) {
            const GlShader& shader = S().shaders.at(name);
            if (shader.type != stage) {
                continue;
            }
            for (const GlslUniform& declared : shader.shape.uniforms) {
                if (used.erase(declared.name) == 0) {
                    continue;  // unused, or already placed
                }
                const size_t floats = static_cast<size_t>(std::max(FloatsOf(declared.type), 1));
                uniforms.push_back(GlUniform{declared.name, declared.type, declared.size,
                                             declared.isArray, location,
                                             std::vector<float>(floats * declared.size, 0.0f)});
                location += declared.size + 1;
            }
        }
    }
    return uniforms;
}

// A shader flagged for deletion goes once no program holds it any more.
void DeleteShaderIfUnused(GLuint shader) {
    for (const auto& program : S().programs) {
        const std::vector<GLuint>& attached = program.second.attached;
        if (std::find(attached.begin(), attached.end(), shader) != attached.end()) {
            return;
        }
    }
    S().shaders.erase(shader);
}

// The double's behaviour of each run-time function; the recording stubs below call these.
namespace behaviour {

void glActiveTexture(GLenum texture) {
    if (texture < GL_TEXTURE0 || texture >= GL_TEXTURE0 + 32) {
        SetGlError(GL_INVALID_ENUM);
    }
}

void glAttachShader(GLuint program, GLuint shader) {
    if (!CheckProgram(program) || !CheckShader(shader)) {
        return;
    }
    std::vector<GLuint>& attached = S().programs[program].attached;
    if (std::find(attached.begin(), attached.end(), shader) != attached.end()) {
        SetGlError(GL_INVALID_OPERATION);
        return;
    }
    attached.push_back(shader);
}

// The element-array binding is the vertex array's; the array-buffer binding is the context's
// and reaches a vertex array only through glVertexAttribPointer. Binding a name that is no
// buffer makes one, as a compatibility context does.
void glBindBuffer(GLenum target, GLuint buffer) {
    if (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER) {
        SetGlError(GL_INVALID_ENUM);
        return;
    }
    if (buffer != 0) {
        S().buffers.insert(buffer);
    }
    GLuint& binding =
        target == GL_ARRAY_BUFFER ? S().boundArrayBuffer : CurrentVertexArray().elementBuffer;
    binding = buffer;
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
                         : target == GL_ELEMENT_ARRAY_BUFFER ? CurrentVertexArray().elementBuffer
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
    if (!CheckShader(shader)) {
        return;
    }
    GlShader& record = S().shaders[shader];
    record.log.clear();
    const ShaderCompiler& compile = S().compiler ? S().compiler : ShaderCompiler(DefaultCompiler);
    record.compiled = compile(record.type, record.source, record.log);
    record.shape = ReadGlsl(record.source);
}

GLuint glCreateProgram() {
    const GLuint name = S().nextProgramOrShader++;
    S().programs[name] = GlProgram{};
    return name;
}

GLuint glCreateShader(GLenum type) {
    if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) {
        SetGlError(GL_INVALID_ENUM);
        return 0;
    }
    const GLuint name = S().nextProgramOrShader++;
    S().shaders[name] = GlShader{type, "", false, "", false, GlslShape{false, {}}};
    return name;
}

// A deleted buffer leaves the context's binding and the vertex array in use; other vertex
// arrays keep it, and with it its storage, until they go themselves.
void glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    if (n < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    State& s = S();
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint buffer = buffers[i];
        if (buffer == 0 || s.buffers.erase(buffer) == 0) {
            continue;  // 0 and names that are no buffer are ignored
        }
        if (s.boundArrayBuffer == buffer) {
            s.boundArrayBuffer = 0;
        }
        GlVertexArray& array = CurrentVertexArray();
        if (array.elementBuffer == buffer) {
            array.elementBuffer = 0;
        }
        for (GlVertexAttribute& attribute : array.attributes) {
            if (attribute.buffer == buffer) {
                attribute.buffer = 0;
            }
        }
    }
}

void glDeleteProgram(GLuint program) {
    if (program == 0 || !CheckProgram(program)) {
        return;
    }
    const std::vector<GLuint> attached = S().programs[program].attached;
    S().programs.erase(program);
    if (S().currentProgram == program) {
        S().currentProgram = 0;  // strictly, deletion waits until the program is no longer used
    }
    for (GLuint shader : attached) {
        if (S().shaders.count(shader) != 0 && S().shaders[shader].deletePending) {
            DeleteShaderIfUnused(shader);
        }
    }
}

void glDeleteVertexArrays(GLsizei n, const GLuint* arrays) {
    if (n < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        if (arrays[i] != 0 && S().vertexArrays.erase(arrays[i]) != 0 &&
            S().boundVertexArray == arrays[i]) {
            S().boundVertexArray = 0;  // the binding goes back to the default array
        }
    }
}

void glDeleteShader(GLuint shader) {
    if (shader == 0 || !CheckShader(shader)) {
        return;
    }
    S().shaders[shader].deletePending = true;
    DeleteShaderIfUnused(shader);
}

void glEnableVertexAttribArray(GLuint index) {
    if (index >= kGlVertexAttributes) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    CurrentVertexArray().attributes[index].enabled = true;
}

void glGenBuffers(GLsizei n, GLuint* buffers) {
    if (n < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        while (S().buffers.count(S().nextBuffer) != 0) {
            ++S().nextBuffer;  // a name that binding made
        }
        buffers[i] = S().nextBuffer++;
        S().buffers.insert(buffers[i]);
    }
}

void glGenVertexArrays(GLsizei n, GLuint* arrays) {
    if (n < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        arrays[i] = S().nextVertexArray++;
        S().vertexArrays[arrays[i]] = GlVertexArray{};
    }
}

void glGetProgramInfoLog(GLuint program, GLsizei bufferSize, GLsizei* length, GLchar* infoLog) {
    if (!CheckProgram(program)) {
        return;
    }
    WriteLog(S().programs[program].log, bufferSize, length, infoLog);
}

void glGetProgramiv(GLuint program, GLenum name, GLint* value) {
    if (!CheckProgram(program)) {
        return;
    }
    const GlProgram& record = S().programs[program];
    switch (name) {
        case GL_LINK_STATUS: *value = record.linked ? GL_TRUE : GL_FALSE; break;
        case GL_DELETE_STATUS: *value = GL_FALSE; break;
        case GL_INFO_LOG_LENGTH: *value = LogLength(record.log); break;
        default: SetGlError(GL_INVALID_ENUM); break;
    }
}

void glGetShaderInfoLog(GLuint shader, GLsizei bufferSize, GLsizei* length, GLchar* infoLog) {
    if (!CheckShader(shader)) {
        return;
    }
    WriteLog(S().shaders[shader].log, bufferSize, length, infoLog);
}

void glGetShaderiv(GLuint shader, GLenum name, GLint* value) {
    if (!CheckShader(shader)) {
        return;
    }
    switch (name) {
        case GL_COMPILE_STATUS: *value = S().shaders[shader].compiled ? GL_TRUE : GL_FALSE; break;
        case GL_DELETE_STATUS: *value = S().shaders[shader].deletePending ? GL_TRUE : GL_FALSE; break;
        case GL_INFO_LOG_LENGTH: *value = LogLength(S().shaders[shader].log); break;
        default: SetGlError(GL_INVALID_ENUM); break;
    }
}

GLint glGetUniformLocation(GLuint program, const GLchar* name) {
    if (!CheckProgram(program)) {
        return -1;
    }
    const GlProgram& record = S().programs[program];
    if (!record.linked) {
        SetGlError(GL_INVALID_OPERATION);
        return -1;
    }
    if (name == nullptr) {
        return -1;
    }
    // "name" or "name[i]": an array's element i, or element 0 of anything.
    std::string base = name;
    long element = 0;
    const size_t bracket = base.find('[');
    if (bracket != std::string::npos) {
        char* end = nullptr;
        element = std::strtol(base.c_str() + bracket + 1, &end, 10);
        if (end == base.c_str() + bracket + 1 || std::strcmp(end, "]") != 0 || element < 0) {
            return -1;
        }
        base.resize(bracket);
    }
    for (const GlUniform& uniform : record.uniforms) {
        if (uniform.name == base) {
            const long elements = uniform.isArray ? uniform.size : 1;
            return element < elements ? uniform.location + static_cast<GLint>(element) : -1;
        }
    }
    return -1;
}

void glLinkProgram(GLuint program) {
    if (!CheckProgram(program)) {
        return;
    }
    GlProgram& record = S().programs[program];
    record.log.clear();
    const ProgramLinker& link = S().linker ? S().linker : ProgramLinker(DefaultLinker);
    record.linked = link(record.attached, record.log);
    record.uniforms =
        record.linked ? ActiveUniformsOf(program, record.attached) : std::vector<GlUniform>();
}

void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                    const GLint* lengths) {
    if (!CheckShader(shader)) {
        return;
    }
    if (count < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    // Without lengths (or with a negative one) each string runs to its NUL.
    std::string source;
    for (GLsizei i = 0; i < count; ++i) {
        if (lengths != nullptr && lengths[i] >= 0) {
            source.append(strings[i], static_cast<size_t>(lengths[i]));
        } else {
            source.append(strings[i]);
        }
    }
    S().shaders[shader].source = source;
}

void glUniform1fv(GLint location, GLsizei count, const GLfloat* value) {
    Uniform("glUniform1fv", location, count, value, 1);
}

void glUniform2fv(GLint location, GLsizei count, const GLfloat* value) {
    Uniform("glUniform2fv", location, count, value, 2);
}

void glUniform3fv(GLint location, GLsizei count, const GLfloat* value) {
    Uniform("glUniform3fv", location, count, value, 3);
}

void glUniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    Uniform("glUniform4fv", location, count, value, 4);
}

void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    Uniform("glUniformMatrix4fv", location, count, value, 16, transpose != GL_FALSE);
}

void glUseProgram(GLuint program) {
    if (program != 0 && !CheckProgram(program)) {
        return;
    }
    if (program != 0 && !S().programs[program].linked) {
        SetGlError(GL_INVALID_OPERATION);
        return;
    }
    S().currentProgram = program;
}

void glVertexAttribPointer(GLuint index, GLint size, GLenum, GLboolean, GLsizei stride,
                           const void* pointer) {
    if (index >= kGlVertexAttributes || size < 1 || size > 4 || stride < 0) {
        SetGlError(GL_INVALID_VALUE);
        return;
    }
    // Only the default vertex array may read from client memory.
    if (S().boundVertexArray != 0 && S().boundArrayBuffer == 0 && pointer != nullptr) {
        SetGlError(GL_INVALID_OPERATION);
        return;
    }
    CurrentVertexArray().attributes[index].buffer = S().boundArrayBuffer;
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

#define KELVO_FAKE_GL_ADDRESS(result, name, parameters, arguments) \
    {#name, system_rules::Export(&Fake_##name)},
const system_rules::DriverFunction kStubAddresses[] = {KELVO_GL_FUNCTIONS(KELVO_FAKE_GL_ADDRESS)};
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
        S().enabled[capability] = true;
    });
}

void APIENTRY glDisable(GLenum capability) {
    auto outcome = Begin("glDisable", Args(capability));
    RunGl<void>(outcome, [&]() {
        if (capability != GL_CULL_FACE && capability != GL_DEPTH_TEST && capability != GL_BLEND) {
            SetGlError(GL_INVALID_ENUM);
            return;
        }
        S().enabled[capability] = false;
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
        // From GL_POINTS (0) to GL_PATCHES (0xE), the fixed function's quads and polygons
        // included.
        if (mode > 0x000E) {
            SetGlError(GL_INVALID_ENUM);
            return;
        }
        if (count < 0) {
            SetGlError(GL_INVALID_VALUE);
            return;
        }
        if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) {
            SetGlError(GL_INVALID_ENUM);
            return;
        }
        // A compatibility context draws without a bound vertex array, an element buffer or a
        // program, and raises no error: it reads indices from client memory and draws with the
        // fixed functions. None of that is a draw of the game's.
        const State& s = S();
        const GlVertexArray& array = CurrentVertexArray();
        bool complete =
            s.boundVertexArray != 0 && array.elementBuffer != 0 && s.currentProgram != 0;
        for (const GlVertexAttribute& attribute : array.attributes) {
            complete = complete && (!attribute.enabled || attribute.buffer != 0);
        }
        if (!complete) {
            ++S().incompleteDraws;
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
            case GL_SHADER_COMPILER:
                if (S().shaderCompilerQuery == ShaderCompilerQuery::Unknown) {
                    SetGlError(GL_INVALID_ENUM);  // the answer is left unset
                } else {
                    *values = S().shaderCompilerQuery == ShaderCompilerQuery::Available ? GL_TRUE
                                                                                         : GL_FALSE;
                }
                break;
            default: SetGlError(GL_INVALID_ENUM); break;
        }
    });
}

// ---- GLU ----

const GLubyte* APIENTRY gluErrorString(GLenum errorCode) {
    auto outcome = Begin("gluErrorString", Args(errorCode));
    return Run<const GLubyte*>(outcome, [&]() -> const GLubyte* {
        // Unknown codes have no text.
        const char* text = system_texts::GluErrorText(errorCode);
        return reinterpret_cast<const GLubyte*>(text);
    });
}

// ---- Test-facing operations ----

namespace fake {

PROC GlFunctionAddress(const std::string& function) {
    return system_rules::FindDriverFunction(
        kStubAddresses, sizeof(kStubAddresses) / sizeof(kStubAddresses[0]), function.c_str());
}

std::set<GLuint> LiveGlObjects(GlObjectKind kind) {
    switch (kind) {
        case GlObjectKind::Buffer: return S().buffers;
        case GlObjectKind::VertexArray: {
            std::set<GLuint> names;
            for (const auto& entry : S().vertexArrays) {
                names.insert(entry.first);
            }
            return names;
        }
        case GlObjectKind::Program: {
            std::set<GLuint> names;
            for (const auto& entry : S().programs) {
                names.insert(entry.first);
            }
            return names;
        }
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

void SetShaderCompiler(ShaderCompiler compile) {
    S().compiler = std::move(compile);
}

void SetProgramLinker(ProgramLinker link) {
    S().linker = std::move(link);
}

void SetShaderCompilerQuery(ShaderCompilerQuery answer) {
    S().shaderCompilerQuery = answer;
}

std::string ShaderSourceOf(GLuint shader) {
    auto found = S().shaders.find(shader);
    return found == S().shaders.end() ? std::string() : found->second.source;
}

GLenum ShaderTypeOf(GLuint shader) {
    auto found = S().shaders.find(shader);
    return found == S().shaders.end() ? 0 : found->second.type;
}

std::vector<GLuint> AttachedShaders(GLuint program) {
    auto found = S().programs.find(program);
    return found == S().programs.end() ? std::vector<GLuint>() : found->second.attached;
}

bool IsProgramLinked(GLuint program) {
    auto found = S().programs.find(program);
    return found != S().programs.end() && found->second.linked;
}

GLuint CurrentProgram() {
    return S().currentProgram;
}

GLint UniformLocationOf(GLuint program, const std::string& name) {
    auto found = S().programs.find(program);
    if (found != S().programs.end()) {
        for (const GlUniform& uniform : found->second.uniforms) {
            if (uniform.name == name) {
                return uniform.location;
            }
        }
    }
    return -1;
}

std::vector<float> UniformValueOf(GLuint program, const std::string& name) {
    auto found = S().programs.find(program);
    if (found != S().programs.end()) {
        for (const GlUniform& uniform : found->second.uniforms) {
            if (uniform.name == name) {
                return uniform.values;
            }
        }
    }
    return {};
}

std::vector<std::string> ActiveUniforms(GLuint program) {
    std::vector<std::string> names;
    auto found = S().programs.find(program);
    if (found != S().programs.end()) {
        for (const GlUniform& uniform : found->second.uniforms) {
            names.push_back(uniform.name);
        }
    }
    return names;
}

const std::vector<UniformUpload>& UniformUploads() {
    return S().uniformUploads;
}

GLuint ElementBufferOf(GLuint vertexArray) {
    auto found = S().vertexArrays.find(vertexArray);
    return found == S().vertexArrays.end() ? 0 : found->second.elementBuffer;
}

std::map<GLuint, GLuint> EnabledAttributesOf(GLuint vertexArray) {
    std::map<GLuint, GLuint> enabled;
    auto found = S().vertexArrays.find(vertexArray);
    if (found != S().vertexArrays.end()) {
        for (GLuint index = 0; index < kGlVertexAttributes; ++index) {
            if (found->second.attributes[index].enabled) {
                enabled[index] = found->second.attributes[index].buffer;
            }
        }
    }
    return enabled;
}

GLuint BoundVertexArray() {
    return S().boundVertexArray;
}

GLuint BoundArrayBuffer() {
    return S().boundArrayBuffer;
}

int IncompleteDraws() {
    return S().incompleteDraws;
}

int LiveGlObjectCount() {
    return static_cast<int>(S().buffers.size() + S().vertexArrays.size() + S().programs.size() +
                            S().shaders.size());
}

int GlCallsWithoutContext() {
    return S().glCallsWithoutContext;
}

bool IsGlEnabled(GLenum capability) {
    auto found = S().enabled.find(capability);
    return found != S().enabled.end() && found->second;
}

GLboolean GlDepthMask() {
    return S().depthMask;
}

GLenum GlDepthFunc() {
    return S().depthFunc;
}

}  // namespace fake
