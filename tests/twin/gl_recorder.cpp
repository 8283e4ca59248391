// The whole game on the host, through the test double, with a given data folder: WinMain for a
// number of frames, after which the player closes the window. Every OpenGL call it makes is
// written to a file, one line per call, in the text form that `apitrace dump` prints for the real
// game (enums as numbers, blobs as hex, floats exact, frames ended by "SwapBuffers()"), so that
// tests/e2e/test_twin.py can set the double's run beside a trace of the real exe under Wine, and
// tests/web/test_twin.py beside the page's WebGL calls. The rendering context's WGL calls are
// written too (handles as numbers), for the page's twin; the Wine twin leaves them aside.
//
// The game reaches OpenGL two ways, and both are intercepted here: the run-time functions
// through wglGetProcAddress, whose answers are scripted to be the recording functions below, and
// the functions of the OpenGL library itself (and SwapBuffers), whose calls the linker redirects
// to the __wrap_ functions below (see tests/twin/CMakeLists.txt).
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "app/main_window.h"
#include "app/win_main.h"
#include "graphics/gl_entry_points.h"
#include "testdouble/fake.h"
#include "tests/support/process.h"

namespace {

// Turns each intercepted graphics call into one line of text and counts it on the way. A recorder
// passes the call on to the double's own function, builds a Line from the arguments and the
// result, and ends it, which writes the text to g_out. Counting happens when the Line is made,
// under the function's name in g_recorded. main opens the output, resets the process, puts the
// recorders in place and only then runs WinMain; afterwards it compares g_recorded with the
// double's counts. An order other than that would leave the recorders without a file to write to
// or a function to call on.
FILE* g_out = nullptr;
// Calls seen here, by function: each must match the double's own count, or a call went past.
std::map<std::string, int> g_recorded;

// One line of the record: "name(arg, arg) = result".
struct Line {
    // The line so far, with its parenthesis still open: only End and EndWith close it and write it
    // out.
    std::string text;
    // True until the first argument is added, so that the comma goes between arguments and not
    // before the first.
    bool first = true;

    // The name is also the key that main looks up, so it must be spelled as in kRecordedFunctions.
    // The count goes up here, not in End: a Line that is never ended counts as recorded but leaves
    // no text.
    explicit Line(const char* function) : text(function) {
        text += '(';
        ++g_recorded[function];
    }
    // The other argument methods all end here, so arguments must be added in the order of the
    // call. Returning the Line itself allows a chain: Line("glDepthMask").Unsigned(1).End() writes
    // "glDepthMask(1)". A Line without a name lives only to the end of its statement, so its chain
    // must finish there.
    Line& Raw(const std::string& value) {
        text += first ? "" : ", ";
        text += value;
        first = false;
        return *this;
    }
    // For signed arguments: a location of -1 stays "-1", where Unsigned would print
    // 18446744073709551615.
    Line& Int(long long value) { return Raw(std::to_string(value)); }
    // Also takes GLboolean, which is a character type: widened here, it prints as 0 or 1 and not
    // as a raw byte.
    Line& Unsigned(unsigned long long value) { return Raw(std::to_string(value)); }
    Line& Float(double value);
    Line& Floats(const GLfloat* values, long long count);
    Line& Names(const GLuint* names, GLsizei count);
    Line& Offset(const void* pointer);
    Line& String(const char* value, size_t length);
    Line& Blob(const void* data, long long size);
    // Reads through the pointer at once, so it has to run after the real call has filled the
    // value. The "&" tells a value the call gave back from a plain argument.
    Line& OutInt(const GLint* value) {
        return Raw(value == nullptr ? "NULL" : "&" + std::to_string(*value));
    }
    // For calls whose result is nothing or is left out of the record. g_out must be open by now.
    void End() {
        std::fprintf(g_out, "%s)\n", text.c_str());
    }
    // Results of unsigned types and handles are widened to a signed 64-bit number; a failed lookup
    // of -1 stays "= -1".
    void EndWith(long long result) {
        std::fprintf(g_out, "%s) = %lld\n", text.c_str(), result);
    }
};

// The exact value: a float widens to double without loss, and 17 digits give that double back.
Line& Line::Float(double value) {
    // The longest text "%.17g" gives, with sign, point and a three-digit exponent, is 24
    // characters, so 40 hold it. As an example, 0.1f is written as 0.10000000149011612.
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    return Raw(buffer);
}

// The count is of single floats, not of vectors or matrices; callers multiply first. Two values 1
// and 0.5 give "{1, 0.5}", a count of 0 gives "{}", and a null pointer gives NULL.
Line& Line::Floats(const GLfloat* values, long long count) {
    if (values == nullptr) {
        return Raw("NULL");
    }
    std::string list = "{";
    for (long long i = 0; i < count; ++i) {
        char buffer[40];
        std::snprintf(buffer, sizeof(buffer), "%s%.17g", i == 0 ? "" : ", ",
                      static_cast<double>(values[i]));
        list += buffer;
    }
    return Raw(list + "}");
}

// Reads the array when called, so the names must be there already: after the real call for glGen
// functions, before it for glDelete functions.
Line& Line::Names(const GLuint* names, GLsizei count) {
    if (names == nullptr) {
        return Raw("NULL");
    }
    std::string list = "{";
    for (GLsizei i = 0; i < count; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(names[i]);
    }
    return Raw(list + "}");
}

// The pointer is written as a number and never followed, since with a buffer bound OpenGL takes it
// as a byte offset into that buffer. Offset 12 prints as 0xc; offset 0 is the null pointer and
// prints as NULL.
Line& Line::Offset(const void* pointer) {
    if (pointer == nullptr) {
        return Raw("NULL");
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return Raw(buffer);
}

// C's escapes for the characters that need them, octal for other bytes outside printable ASCII.
std::string Quoted(const char* value, size_t length) {
    std::string quoted = "\"";
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, a byte such as 0xe9 would be negative and pass for a control
        // character with a wrong octal value. As an unsigned byte it gives \351.
        const unsigned char c = static_cast<unsigned char>(value[i]);
        switch (c) {
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char octal[8];
                    // Always three digits, so that a digit that follows in the text cannot be read
                    // as part of the escape: byte 1 and then '2' gives \0012.
                    std::snprintf(octal, sizeof(octal), "\\%03o", c);
                    quoted += octal;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

// Null is told apart from an empty string: NULL against a pair of quotes. The length decides where
// the text ends, so a NUL inside it is written as \000 and does not cut it short.
Line& Line::String(const char* value, size_t length) {
    return Raw(value == nullptr ? "NULL" : Quoted(value, length));
}

// Null data is valid for glBufferData, which then reserves the size without filling it; it is
// written as NULL, and the size still shows as its own argument.
Line& Line::Blob(const void* data, long long size) {
    if (data == nullptr) {
        return Raw("NULL");
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex = "blob(\"";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (long long i = 0; i < size; ++i) {
        // High half first, then low: byte 0x3f becomes "3f", so the hex reads in memory order.
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return Raw(hex + "\")");
}

// The double's own implementation of each run-time function, which the recorders pass on to.
#define KELVO_REAL_POINTER(result, name, parameters, arguments) name##Proc real_##name = nullptr;
// These stay null until InterceptRunTimeFunctions fills them, so no recorder may run before that.
KELVO_GL_FUNCTIONS(KELVO_REAL_POINTER)
#undef KELVO_REAL_POINTER

// ---- The run-time functions ----

void APIENTRY Record_glActiveTexture(GLenum texture) {
    // The real call goes first here and in most recorders, because results and output values exist
    // only after it. The line is then made and ended in one statement.
    real_glActiveTexture(texture);
    Line("glActiveTexture").Unsigned(texture).End();
}

void APIENTRY Record_glAttachShader(GLuint program, GLuint shader) {
    real_glAttachShader(program, shader);
    Line("glAttachShader").Unsigned(program).Unsigned(shader).End();
}

void APIENTRY Record_glBindBuffer(GLenum target, GLuint buffer) {
    real_glBindBuffer(target, buffer);
    Line("glBindBuffer").Unsigned(target).Unsigned(buffer).End();
}

void APIENTRY Record_glBindVertexArray(GLuint array) {
    real_glBindVertexArray(array);
    Line("glBindVertexArray").Unsigned(array).End();
}

void APIENTRY Record_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    real_glBufferData(target, size, data, usage);
    Line("glBufferData").Unsigned(target).Int(size).Blob(data, size).Unsigned(usage).End();
}

void APIENTRY Record_glCompileShader(GLuint shader) {
    real_glCompileShader(shader);
    Line("glCompileShader").Unsigned(shader).End();
}

GLuint APIENTRY Record_glCreateProgram() {
    // The result is kept in a variable because the real function may be called only once: a second
    // call would make a second program. The game gets the same name that the record shows.
    const GLuint program = real_glCreateProgram();
    Line("glCreateProgram").EndWith(program);
    return program;
}

GLuint APIENTRY Record_glCreateShader(GLenum type) {
    const GLuint shader = real_glCreateShader(type);
    Line("glCreateShader").Unsigned(type).EndWith(shader);
    return shader;
}

void APIENTRY Record_glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    Line line("glDeleteBuffers");
    line.Int(n).Names(buffers, n);  // read before the call, as the names go
    real_glDeleteBuffers(n, buffers);
    line.End();
}

void APIENTRY Record_glDeleteProgram(GLuint program) {
    real_glDeleteProgram(program);
    Line("glDeleteProgram").Unsigned(program).End();
}

void APIENTRY Record_glDeleteVertexArrays(GLsizei n, const GLuint* arrays) {
    // The Line has a name here because it spans the real call: the names are copied into its text
    // before, and the line is written after.
    Line line("glDeleteVertexArrays");
    line.Int(n).Names(arrays, n);
    real_glDeleteVertexArrays(n, arrays);
    line.End();
}

void APIENTRY Record_glDeleteShader(GLuint shader) {
    real_glDeleteShader(shader);
    Line("glDeleteShader").Unsigned(shader).End();
}

void APIENTRY Record_glEnableVertexAttribArray(GLuint index) {
    real_glEnableVertexAttribArray(index);
    Line("glEnableVertexAttribArray").Unsigned(index).End();
}

void APIENTRY Record_glGenBuffers(GLsizei n, GLuint* buffers) {
    real_glGenBuffers(n, buffers);
    // Names reads what the real call has just stored; before it the array may hold anything.
    Line("glGenBuffers").Int(n).Names(buffers, n).End();
}

void APIENTRY Record_glGenVertexArrays(GLsizei n, GLuint* arrays) {
    real_glGenVertexArrays(n, arrays);
    Line("glGenVertexArrays").Int(n).Names(arrays, n).End();
}

// A log as the caller's buffer holds it afterwards: up to its NUL, within the buffer's size.
std::string LogText(GLsizei bufferSize, const GLchar* log) {
    // Both cases give an empty text, so a null log is written as a pair of quotes and not as NULL.
    if (log == nullptr || bufferSize <= 0) {
        return "";
    }
    // strnlen stops at the buffer's size, so a log with no NUL in it is not read past its end.
    // Bytes after the NUL are left out, as they are only what the caller's buffer held before.
    return std::string(log, strnlen(log, static_cast<size_t>(bufferSize)));
}

void APIENTRY Record_glGetProgramInfoLog(GLuint program, GLsizei bufferSize, GLsizei* length,
                                         GLchar* log) {
    real_glGetProgramInfoLog(program, bufferSize, length, log);
    const std::string text = LogText(bufferSize, log);
    Line("glGetProgramInfoLog").Unsigned(program).Int(bufferSize).OutInt(length)
        .String(text.c_str(), text.size()).End();
}

void APIENTRY Record_glGetProgramiv(GLuint program, GLenum name, GLint* value) {
    real_glGetProgramiv(program, name, value);
    Line("glGetProgramiv").Unsigned(program).Unsigned(name).OutInt(value).End();
}

void APIENTRY Record_glGetShaderInfoLog(GLuint shader, GLsizei bufferSize, GLsizei* length,
                                        GLchar* log) {
    real_glGetShaderInfoLog(shader, bufferSize, length, log);
    const std::string text = LogText(bufferSize, log);
    Line("glGetShaderInfoLog").Unsigned(shader).Int(bufferSize).OutInt(length)
        .String(text.c_str(), text.size()).End();
}

void APIENTRY Record_glGetShaderiv(GLuint shader, GLenum name, GLint* value) {
    real_glGetShaderiv(shader, name, value);
    Line("glGetShaderiv").Unsigned(shader).Unsigned(name).OutInt(value).End();
}

GLint APIENTRY Record_glGetUniformLocation(GLuint program, const GLchar* name) {
    const GLint location = real_glGetUniformLocation(program, name);
    // strlen must not see a null name; the 0 passed in its place goes unused, as String then
    // writes NULL.
    Line("glGetUniformLocation").Unsigned(program).String(name, name ? std::strlen(name) : 0)
        .EndWith(location);
    return location;
}

void APIENTRY Record_glLinkProgram(GLuint program) {
    real_glLinkProgram(program);
    Line("glLinkProgram").Unsigned(program).End();
}

void APIENTRY Record_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                    const GLint* lengths) {
    real_glShaderSource(shader, count, strings, lengths);
    std::string list = "{";
    // The null test stands in the loop's condition, so a null array is never indexed, whatever the
    // count says.
    for (GLsizei i = 0; strings != nullptr && i < count; ++i) {
        // OpenGL's own rule: without a length array, or where an entry is negative, the string
        // runs to its NUL. With lengths {5, -1} the first string gives 5 bytes and the second is
        // measured.
        const size_t length = lengths != nullptr && lengths[i] >= 0
                                  ? static_cast<size_t>(lengths[i])
                                  : std::strlen(strings[i]);
        list += (i == 0 ? "" : ", ") + Quoted(strings[i], length);
    }
    // The game sends no lengths; a run that did would show here as a difference.
    Line("glShaderSource").Unsigned(shader).Int(count).Raw(strings == nullptr ? "NULL" : list + "}")
        .Raw(lengths == nullptr ? "NULL" : "{lengths}").End();
}

void APIENTRY Record_glUniform1fv(GLint location, GLsizei count, const GLfloat* values) {
    real_glUniform1fv(location, count, values);
    Line("glUniform1fv").Int(location).Int(count).Floats(values, count * 1LL).End();
}

void APIENTRY Record_glUniform2fv(GLint location, GLsizei count, const GLfloat* values) {
    real_glUniform2fv(location, count, values);
    // The count is of vectors, so 3 of them are 6 floats. The LL suffix makes the product 64 bits
    // wide, so it cannot overflow an int.
    Line("glUniform2fv").Int(location).Int(count).Floats(values, count * 2LL).End();
}

void APIENTRY Record_glUniform3fv(GLint location, GLsizei count, const GLfloat* values) {
    real_glUniform3fv(location, count, values);
    Line("glUniform3fv").Int(location).Int(count).Floats(values, count * 3LL).End();
}

void APIENTRY Record_glUniform4fv(GLint location, GLsizei count, const GLfloat* values) {
    real_glUniform4fv(location, count, values);
    Line("glUniform4fv").Int(location).Int(count).Floats(values, count * 4LL).End();
}

void APIENTRY Record_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                        const GLfloat* values) {
    // Each matrix is 16 floats, written in memory order whatever the transpose flag says; the flag
    // is recorded beside them.
    real_glUniformMatrix4fv(location, count, transpose, values);
    Line("glUniformMatrix4fv").Int(location).Int(count).Unsigned(transpose)
        .Floats(values, count * 16LL).End();
}

void APIENTRY Record_glUseProgram(GLuint program) {
    real_glUseProgram(program);
    Line("glUseProgram").Unsigned(program).End();
}

void APIENTRY Record_glVertexAttribPointer(GLuint index, GLint size, GLenum type,
                                           GLboolean normalized, GLsizei stride,
                                           const void* pointer) {
    real_glVertexAttribPointer(index, size, type, normalized, stride, pointer);
    Line("glVertexAttribPointer").Unsigned(index).Int(size).Unsigned(type).Unsigned(normalized)
        .Int(stride).Offset(pointer).End();
}

// Hands the recorders out in place of the double's functions, and keeps those to call on.
void InterceptRunTimeFunctions() {
    typedef void (*AnyFunction)();
#define KELVO_INTERCEPT(result, name, parameters, arguments)                               \
    real_##name = reinterpret_cast<name##Proc>(                                           \
        reinterpret_cast<AnyFunction>(fake::GlFunctionAddress(#name)));                   \
    fake::ScriptProcAddress(#name,                                                        \
                            reinterpret_cast<intptr_t>(&Record_##name), fake::kErrorSuccess);
    // Expands to two steps for each function in the list. For glUseProgram, real_glUseProgram
    // takes the double's function, then the double is told to answer that name with
    // Record_glUseProgram. A function added to KELVO_GL_FUNCTIONS needs a Record_ function here,
    // or this does not compile.
    KELVO_GL_FUNCTIONS(KELVO_INTERCEPT)
#undef KELVO_INTERCEPT
}

bool ReadCount(const char* text, int& count) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Refuses text with no digits, text with anything after the number ("12x"), and numbers
    // outside 1 to 1000. A number too big for long comes back as the largest or smallest long and
    // fails the range test too, so the cast below cannot lose digits. The count is left as it was
    // on failure.
    if (end == text || *end != '\0' || value < 1 || value > 1000) {
        return false;
    }
    count = static_cast<int>(value);
    return true;
}

}  // namespace

// ---- The OpenGL library's functions and SwapBuffers, redirected here by the linker ----
// The names are the C++ names of the declarations in platform/platform.h.

extern "C" {

// With the linker's wrap option, calls to a symbol go to its __wrap_ name and __real_ reaches the
// original. _Z8glEnablej is the C++ name of glEnable(unsigned int): 8 letters, then j for the
// parameter. extern "C" keeps these names from being encoded again. Changing a parameter's type in
// the declaration changes the symbol, and the names here must follow.
void __real__Z8glEnablej(GLenum capability);
void __wrap__Z8glEnablej(GLenum capability) {
    __real__Z8glEnablej(capability);
    Line("glEnable").Unsigned(capability).End();
}

void __real__Z9glDisablej(GLenum capability);
void __wrap__Z9glDisablej(GLenum capability) {
    __real__Z9glDisablej(capability);
    Line("glDisable").Unsigned(capability).End();
}

void __real__Z11glBlendFuncjj(GLenum source, GLenum destination);
void __wrap__Z11glBlendFuncjj(GLenum source, GLenum destination) {
    __real__Z11glBlendFuncjj(source, destination);
    Line("glBlendFunc").Unsigned(source).Unsigned(destination).End();
}

void __real__Z11glDepthFuncj(GLenum function);
void __wrap__Z11glDepthFuncj(GLenum function) {
    __real__Z11glDepthFuncj(function);
    Line("glDepthFunc").Unsigned(function).End();
}

void __real__Z11glDepthMaskh(GLboolean flag);
void __wrap__Z11glDepthMaskh(GLboolean flag) {
    __real__Z11glDepthMaskh(flag);
    Line("glDepthMask").Unsigned(flag).End();
}

void __real__Z7glClearj(GLbitfield mask);
void __wrap__Z7glClearj(GLbitfield mask) {
    __real__Z7glClearj(mask);
    Line("glClear").Unsigned(mask).End();
}

void __real__Z12glClearColorffff(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void __wrap__Z12glClearColorffff(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    __real__Z12glClearColorffff(red, green, blue, alpha);
    Line("glClearColor").Float(red).Float(green).Float(blue).Float(alpha).End();
}

void __real__Z12glClearDepthd(GLclampd depth);
void __wrap__Z12glClearDepthd(GLclampd depth) {
    __real__Z12glClearDepthd(depth);
    Line("glClearDepth").Float(depth).End();
}

void __real__Z14glDrawElementsjijPKv(GLenum mode, GLsizei count, GLenum type,
                                     const GLvoid* indices);
void __wrap__Z14glDrawElementsjijPKv(GLenum mode, GLsizei count, GLenum type,
                                     const GLvoid* indices) {
    __real__Z14glDrawElementsjijPKv(mode, count, type, indices);
    Line("glDrawElements").Unsigned(mode).Int(count).Unsigned(type).Offset(indices).End();
}

GLenum __real__Z10glGetErrorv();
GLenum __wrap__Z10glGetErrorv() {
    // Reading the error also clears it, so it is read once and that value handed on; a second read
    // would hide the error from the game.
    const GLenum error = __real__Z10glGetErrorv();
    Line("glGetError").EndWith(error);
    return error;
}

void __real__Z13glGetBooleanvjPh(GLenum name, GLboolean* values);
void __wrap__Z13glGetBooleanvjPh(GLenum name, GLboolean* values) {
    __real__Z13glGetBooleanvjPh(name, values);
    // Writes the first value only. to_string widens the boolean to a number, so a true flag reads
    // "&1".
    Line("glGetBooleanv").Unsigned(name).Raw(values ? "&" + std::to_string(*values) : "NULL").End();
}

// The rendering context's calls, with handles as numbers: compared by role, as object names are.
HGLRC __real__Z16wglCreateContextP5HDC__(HDC deviceContext);
HGLRC __wrap__Z16wglCreateContextP5HDC__(HDC deviceContext) {
    // A null handle becomes 0, so a context that could not be made shows as "= 0".
    const HGLRC context = __real__Z16wglCreateContextP5HDC__(deviceContext);
    Line("wglCreateContext").Unsigned(reinterpret_cast<uintptr_t>(deviceContext))
        .EndWith(static_cast<long long>(reinterpret_cast<uintptr_t>(context)));
    return context;
}

BOOL __real__Z14wglMakeCurrentP5HDC__P7HGLRC__(HDC deviceContext, HGLRC context);
BOOL __wrap__Z14wglMakeCurrentP5HDC__P7HGLRC__(HDC deviceContext, HGLRC context) {
    const BOOL made = __real__Z14wglMakeCurrentP5HDC__P7HGLRC__(deviceContext, context);
    Line("wglMakeCurrent").Unsigned(reinterpret_cast<uintptr_t>(deviceContext))
        .Unsigned(reinterpret_cast<uintptr_t>(context)).EndWith(made);
    return made;
}

BOOL __real__Z16wglDeleteContextP7HGLRC__(HGLRC context);
BOOL __wrap__Z16wglDeleteContextP7HGLRC__(HGLRC context) {
    const BOOL deleted = __real__Z16wglDeleteContextP7HGLRC__(context);
    Line("wglDeleteContext").Unsigned(reinterpret_cast<uintptr_t>(context)).EndWith(deleted);
    return deleted;
}

BOOL __real__Z11SwapBuffersP5HDC__(HDC deviceContext);
BOOL __wrap__Z11SwapBuffersP5HDC__(HDC deviceContext) {
    const BOOL swapped = __real__Z11SwapBuffersP5HDC__(deviceContext);
    // Written after the swap, without the handle or the result, because this exact text is what
    // ends a frame in the record.
    Line("SwapBuffers").End();
    return swapped;
}

}  // extern "C"

namespace {

#define KELVO_FUNCTION_NAME(result, name, parameters, arguments) #name,
// The names whose counts main checks. The run-time functions come in from the shared list, but the
// others are typed by hand: a new __wrap_ function needs its name added, or its count goes
// unchecked.
const char* const kRecordedFunctions[] = {
    KELVO_GL_FUNCTIONS(KELVO_FUNCTION_NAME) "glEnable", "glDisable", "glBlendFunc",
    "glDepthFunc", "glDepthMask", "glClear", "glClearColor", "glClearDepth", "glDrawElements",
    "glGetError", "glGetBooleanv", "wglCreateContext", "wglMakeCurrent", "wglDeleteContext",
    "SwapBuffers"};
#undef KELVO_FUNCTION_NAME

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (argc != 4 || !ReadCount(argv[2], frames)) {
        std::fprintf(stderr,
                     "usage: %s GAME_FOLDER FRAMES OUTPUT\n"
                     "  runs the game with GAME_FOLDER/data for FRAMES frames, closes its window\n"
                     "  and writes the OpenGL calls it made to OUTPUT\n",
                     argv[0]);
        return 2;
    }
    // Opened before the change of folder below, so that a relative OUTPUT is taken from where the
    // program was started and not from GAME_FOLDER.
    g_out = std::fopen(argv[3], "w");
    if (g_out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", argv[1]);
        return 2;
    }

    // The reset comes first because it puts the double's tables back to their start and clears the
    // game's OpenGL pointers. The game then has to ask for each function again, and is given the
    // recorders set up next.
    kelvo_test::ResetProcess();
    InterceptRunTimeFunctions();
    // The test is for equality, so the close is posted once. With FRAMES 3 it is posted at peek 4,
    // and the check at the end wants exactly 3 swaps.
    fake::SetPeekHook([frames](int peek) {
        if (peek == frames + 1) {
            // g_mainWindow is read when the hook runs; when the hook is set the reset has just
            // made it null, and the window is made later, inside WinMain.
            fake::PostTestMessage(g_mainWindow, WM_CLOSE, 0, 0);
        }
    });
    const int exitCode = WinMain(kelvo_test::TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT);
    // Writes out what is still buffered. No recorded call may be made after this, as End would
    // write to a closed file.
    std::fclose(g_out);

    for (const std::string& text : fake::DebugOutput()) {
        std::fprintf(stderr, "debugger output: %s\n", text.c_str());
    }
    // A call that reached the double without passing here would be missing from the record.
    bool complete = true;
    for (const char* function : kRecordedFunctions) {
        // A function never called has no entry yet; the lookup adds one at 0, which matches a
        // count of 0. The loop goes on after a mismatch, so that one run reports them all.
        if (g_recorded[function] != fake::CountCalls(function)) {
            std::fprintf(stderr, "%s: %d calls recorded, %d made\n", function, g_recorded[function],
                         fake::CountCalls(function));
            complete = false;
        }
    }
    std::fprintf(stderr, "%d frames swapped of %d, exit code %d\n", fake::FramesSwapped(), frames,
                 exitCode);
    // An early end fails even with exit code 0: 2 frames swapped of 3 is not a full run.
    const bool ran = exitCode == 0 && fake::FramesSwapped() == frames;
    // Comes last, as the debugger output, the call counts and the swapped frames above are all
    // read from the double's tables.
    fake::Reset();
    // Status 1 is a run that ended badly or a record with calls missing; 2, returned earlier, is
    // for wrong arguments or a path that could not be used.
    return ran && complete ? 0 : 1;
}
