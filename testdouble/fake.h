// The host test double of the Windows, WGL, OpenGL and GLU calls the game makes: what tests use
// to script answers and to read back what the game did. It records every call with its
// arguments, keeps windows, classes, files, contexts and GL object names the way the real system
// does where the game depends on it, and lets any call's result be scripted.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/window_rules.h"

namespace fake {

// The Windows error codes the double leaves behind: the platform sides' own (kErrorAccessDenied,
// ...), by Windows' numbers.
using namespace system_rules::errors;

// ---- Recording ----

struct Call {
    std::string function;
    std::vector<std::string> args;  // each argument as text: numbers, "null", 0x… or "quoted"
    std::string Text() const;       // "function(arg, arg)"
};

const std::vector<Call>& Calls();
std::vector<std::string> CallNames();
// Only the calls of the named functions, in order.
std::vector<std::string> CallNamesOf(std::initializer_list<const char*> functions);
// "function(args)" of the calls of the named functions, in order.
std::vector<std::string> CallTextsOf(std::initializer_list<const char*> functions);
int CountCalls(const std::string& function);
// The nth (1-based) call of a function, or null.
const Call* FindCall(const std::string& function, int nth = 1);
void ClearCalls();
// Forgets every record (calls, debugger output, message boxes, uniform uploads) but keeps the
// simulated system and the call counts that scripts match on: for long runs that would
// otherwise pile records up.
void ClearRecords();
// Off: calls are no longer recorded (nor uniform uploads), and a call of the double allocates
// nothing once it has been made before, so long runs can measure the game's own cost and heap
// use. Answers, scripts, call counts and the simulated system keep working, but a script
// predicate then sees the call's name without its arguments. Debugger output and message boxes
// are still kept. Reset turns recording back on.
void SetRecording(bool on);

// The texts passed to OutputDebugStringA, in order.
const std::vector<std::string>& DebugOutput();

// ---- Scripting ----

// What a scripted call does. A missing result lets the double's own behaviour run; the last
// error and the GL error are applied after it, so they also override what that behaviour set.
// The GL error is the call's own: an error already pending when the call began stays the one
// the next glGetError returns, as the error flag keeps the first error until it is read.
struct Outcome {
    std::optional<intptr_t> result;
    std::optional<DWORD> lastError;
    std::optional<GLenum> glError;  // what the next glGetError returns, if none was pending
};
Outcome Returns(intptr_t result);
Outcome Fails(intptr_t result, DWORD lastError);
Outcome RaisesGlError(GLenum error);

using CallPredicate = std::function<bool(const Call& call, int callNumber)>;

// The nth (1-based) call of the function, counted since Reset.
void ScriptCall(const std::string& function, int nth, Outcome outcome);
// Every call of the function.
void ScriptEveryCall(const std::string& function, Outcome outcome);
// Every call for which the predicate holds; rules are tried in the order they were added.
void ScriptCallWhen(const std::string& function, CallPredicate when, Outcome outcome);

// Resets every table, counter, script and record to a fresh process's state.
void Reset();

// ---- Windows and messages ----

// A window as the system keeps it (platform/window_rules.h): handle, class name, title, styles,
// outer rectangle in screen coordinates, visible, alive, and what else the system holds of it.
using WindowInfo = system_rules::Window;

// The frame that the simulated desktop theme draws around a client area: widths of the left,
// top, right and bottom borders. Defaults to {5, 30, 5, 5}.
void SetWindowFrame(RECT frame);
// Where CW_USEDEFAULT puts a new window and how large it makes it.
void SetDefaultWindowRect(RECT outer);
std::vector<WindowInfo> Windows();
const WindowInfo* FindWindowInfo(HWND window);
RECT ClientRectOf(HWND window);
bool IsClassRegistered(const std::string& className);
// The class record as RegisterClassExA received it.
const WNDCLASSEXA* RegisteredClass(const std::string& className);

// PeekMessageA takes the first queued message for its window (any window's for null, only those
// posted to no window for -1) in its range (every message for (0, 0)) and leaves the others
// queued; PostQuitMessage's quit comes, whatever the window and range, once none of those is
// queued. A window that is gone is refused with ERROR_INVALID_WINDOW_HANDLE.
// Makes a message available to PeekMessageA from its nth (1-based) call on.
void ScheduleMessage(int peekCall, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs at the start of every PeekMessageA call with its number (1-based): a place to post
// messages to windows that exist only once the program runs.
void SetPeekHook(std::function<void(int peekCall)> hook);
// Queues a message now, as PostMessage would.
void PostTestMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure as the system does (recorded as "WindowProcedure").
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<MSG> PendingMessages();  // the queue, WM_QUIT last when one was posted

struct MessageBoxInfo {
    HWND owner;
    std::string text;
    bool hasCaption;
    std::string caption;
    UINT type;
    bool endedByQuit;  // WM_QUIT ended it before the player could answer
};
const std::vector<MessageBoxInfo>& MessageBoxes();
// MessageBoxA runs a modal loop: it translates and dispatches the messages already queued, then
// the hook runs (the player's moment: a place for window procedures), then it dispatches what the
// hook queued. A WM_QUIT that is pending once the queue is empty ends the box at once: it answers
// IDOK, whatever its buttons and whatever a script says, and the quit stays posted.
void SetMessageBoxHook(std::function<void(const MessageBoxInfo&)> hook);

// ---- Input and time ----

// GetAsyncKeyState's answer for a key, per frame: element i applies until the ith SwapBuffers
// call, the last one applies from then on. Keys without a script read 0. Bit 0 (pressed since the
// last query) is an event of its element: the first read while the element applies sees it and
// clears it, later reads do not.
void ScriptKeyState(int virtualKey, std::vector<SHORT> perFrame);
int FramesSwapped();

void SetPerformanceFrequency(int64_t ticksPerSecond);
// Successive QueryPerformanceCounter readings; the last repeats. Default: 0, 1000, 2000, …
void SetPerformanceCounterValues(std::vector<int64_t> values);

// ---- Memory, libraries, files ----

int OutstandingLocalAllocations();  // FormatMessageA buffers not yet given to LocalFree
int InvalidLocalFrees();            // LocalFree of something the double never allocated

// The system OpenGL library ("Opengl32.dll") exports the OpenGL 1.1 and WGL functions, not the
// run-time ones, which only wglGetProcAddress finds.
int LibraryReferences();  // LoadLibraryA minus FreeLibrary

// Holds a file open as another process would, with the given access and share mode.
void HoldFileOpen(const std::string& path, DWORD access, DWORD shareMode);
void SetReadFileLimit(DWORD maximumBytesPerCall);  // 0: no limit
int OpenFileHandles();

// The C runtime's heap: from now on it cannot serve a request of `size` bytes or more (0: it
// serves every request), as when memory runs out; Reset lifts it. Every block it does hand out
// through malloc or new (std::nothrow) is full of a non-zero byte, as a reused block may be.
void FailAllocationsFrom(size_t size);

// The C runtime's file descriptors: open, read, lseek64 and close (host builds link them through
// the double) do what the host's do, with the Windows C runtime's modes: O_BINARY is its flag
// (0x8000) here too, and a descriptor opened without it is in text mode, whose reads end at the
// first 0x1A byte and turn CR LF into LF. Reset lifts the two scripts below.
// Every read returns at most `bytes` bytes (0: as many as asked and available), as a read may.
void LimitReadsTo(size_t bytes);
// The nth (1-based, counted from now) call of `function`, "read" or "lseek64", fails: it answers
// -1 and sets errno to `error`.
void FailCrtCall(const char* function, int nth, int error);
// Calls of close, since Reset, on a descriptor that open did not give: a negative one, one
// already closed, or one the process had from elsewhere. Each still reaches the host's close
// (which refuses the first two with EBADF, as the msvcrt.dll that the game links does), but
// Microsoft's own C runtime hands them to its invalid-parameter handler, which by default ends
// the program: the game must make none.
int StrayCloses();

// ---- Device and rendering contexts ----

// The display offers pixel formats 1 to kPixelFormats, and ChoosePixelFormat picks one that is
// not the first. SetPixelFormat refuses any other index, and a second, different format for a
// window, leaving the last error as it was (as the system does).
constexpr int kPixelFormats = 480;
const PIXELFORMATDESCRIPTOR* LastPixelFormatRequest();
// Device contexts taken with GetDC and not given back: the screen's, and those of windows whose
// class shares them. A window of a CS_OWNDC class has its own, which lives and dies with the
// window and is never counted. ReleaseDC goes by the device context alone and ignores the window
// argument, as the system does; it fails (0) for one that is not taken, and for the own device
// context of a window that is gone.
int HeldDeviceContexts();
int LiveRenderingContexts();
HGLRC CurrentRenderingContext();

// ---- OpenGL ----

// Address of the double's own implementation of one of the run-time functions, or null.
PROC GlFunctionAddress(const std::string& function);
// The answer wglGetProcAddress gives for a name (0, 1, 2, 3, -1 or an address), and the last
// error it leaves. Unscripted, a name it does not know (an OpenGL 1.1 one among them) gives null
// and leaves the last error as it was, as the system does.
void ScriptProcAddress(const std::string& function, intptr_t answer,
                       DWORD lastError = kErrorProcNotFound);

// Shaders and programs. The simulated compiler fails a source that holds an "#error" line, with a
// log like a driver's; everything else compiles with an empty log. Replace it to script any
// outcome.
using ShaderCompiler =
    std::function<bool(GLenum type, const std::string& source, std::string& log)>;
void SetShaderCompiler(ShaderCompiler compile);
// The simulated linker links whatever compiled shaders are attached, one stage, both or none, as
// a compatibility context does. It fails, with a driver's log, when an attached shader did not
// compile, when a stage has no main, or when two shaders declare a uniform with different types.
using ProgramLinker = std::function<bool(const std::vector<GLuint>& shaders, std::string& log)>;
void SetProgramLinker(ProgramLinker link);
// How glGetBooleanv answers GL_SHADER_COMPILER: GL_TRUE, GL_FALSE, or (an implementation that
// does not know the query) GL_INVALID_ENUM with the answer left unset.
enum class ShaderCompilerQuery { Available, Unavailable, Unknown };
void SetShaderCompilerQuery(ShaderCompilerQuery answer);

std::string ShaderSourceOf(GLuint shader);  // what glShaderSource received, as one text
GLenum ShaderTypeOf(GLuint shader);          // 0 for a name that is no shader
std::vector<GLuint> AttachedShaders(GLuint program);
bool IsProgramLinked(GLuint program);
GLuint CurrentProgram();
// A linked program's active uniforms are those its shaders declare and use: named in main or in a
// function main calls (directly or through others). Unused ones are dropped, as a driver's compiler
// drops them, and look up as -1. Locations are the driver's choice: tests must not count on
// particular values, on 0 to n-1, or on two programs agreeing.
std::vector<std::string> ActiveUniforms(GLuint program);  // in location order
GLint UniformLocationOf(GLuint program, const std::string& name);  // -1 for an inactive name
// The values a uniform holds: zero after linking, then what accepted uploads stored. An upload
// whose function or count does not fit the declared type raises GL_INVALID_OPERATION and stores
// nothing; elements past an array's end are ignored.
std::vector<float> UniformValueOf(GLuint program, const std::string& name);

// Every glUniform*fv and glUniformMatrix4fv call with the floats it sent, stored or not.
struct UniformUpload {
    std::string function;
    GLuint program;  // the program in use at the call
    GLint location;
    GLsizei count;
    std::vector<float> values;
};
const std::vector<UniformUpload>& UniformUploads();

// Vertex arrays. A vertex array holds its element-array binding and its attributes (enabled, and
// the array buffer each was pointed at). Deleting a buffer takes it out of the context's binding
// and out of the vertex array then bound; other vertex arrays keep referring to it.
GLuint ElementBufferOf(GLuint vertexArray);
std::map<GLuint, GLuint> EnabledAttributesOf(GLuint vertexArray);  // index -> buffer
GLuint BoundVertexArray();
GLuint BoundArrayBuffer();
// glDrawElements with a bad mode, count or type raises its error and draws nothing. A draw without
// a bound vertex array, without an element buffer in it, without a program in use, or with an
// enabled attribute that has no buffer raises nothing on a compatibility context but is no draw
// of the game's: it is counted here.
int IncompleteDraws();

enum class GlObjectKind { Buffer, VertexArray, Program, Shader };
std::set<GLuint> LiveGlObjects(GlObjectKind kind);
int LiveGlObjectCount();  // all kinds together
int GlCallsWithoutContext();
bool IsGlEnabled(GLenum capability);
GLboolean GlDepthMask();
GLenum GlDepthFunc();

}  // namespace fake
