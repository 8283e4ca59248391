// Every failure point of start-up and shutdown, one whole run of WinMain each: a row scripts one
// failure (or changes one data file), and the run must show exactly the row's messages, end with
// its exit code after its frames, and leave nothing alive but what the row says the failed call
// kept.
#include "app/win_main.h"

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "graphics/gl_functions.h"
#include "tests/host/fixture.h"
#include "tests/host/scene_data.h"
#include "tests/twin/failure_row_export.h"

namespace {

using kelvo_test::TestInstance;

// The system's texts for the error codes the rows leave behind.
const std::string kAccessDenied = "Access is denied.\r\n";
const std::string kNoMemory =
    "Not enough memory resources are available to process this command.\r\n";
const std::string kInvalidHandle = "The handle is invalid.\r\n";
const std::string kInvalidWindow = "Invalid window handle.\r\n";
const std::string kInvalidPixelFormat = "The pixel format is invalid.\r\n";
const std::string kNoProcedure = "The specified procedure could not be found.\r\n";
const std::string kNoFile = "The system cannot find the file specified.\r\n";
const std::string kClassHasWindows = "Class still has open windows.\r\n";
constexpr DWORD kCodeWithoutText = 0x2A0F;

// GLU's texts for the OpenGL errors the rows raise.
const std::string kInvalidEnum = "invalid enumerant";
const std::string kInvalidValue = "invalid value";
const std::string kInvalidOperation = "invalid operation";
const std::string kOutOfMemory = "out of memory";

// A material whose program did not link leaves an error behind in its uniform look-ups; the first
// check after them, the next mesh's first upload step, reports it under its own sentence.
std::string NoVertexArray(const std::string& error) {
    return "OpenGL failed to get an unused vertex array ID: " + error;
}
// A program that did not link is refused at every bind, and so are uploads the program in use does
// not take; the last frame's refusal is still pending when release reads the error state after
// deleting the first program.
const std::string kLastFrameAtRelease = "OpenGL failed to delete the program: " + kInvalidOperation;

// Every material names the one program, so a message of its build comes once per material, or
// once per shader and material.
std::vector<std::string> OncePerMaterial(const std::string& message, size_t perMaterial = 1) {
    return std::vector<std::string>(5 * perMaterial, message);
}

// ---- What a row changes before the run ----

struct Fault {
    enum Kind { Call, ProcAddress, Remove, Write, CompilerQuery };
    Kind kind;
    std::string name;  // the function or the file
    int nth;           // which call of the function, counted from the start of the run
    fake::Outcome outcome;
    intptr_t answer;   // what wglGetProcAddress answers for the function
    std::string bytes;
    fake::ShaderCompilerQuery query;
};

Fault CallFault(const char* function, int nth, fake::Outcome outcome) {
    return Fault{Fault::Call, function, nth, outcome, 0, "", fake::ShaderCompilerQuery::Available};
}

// A Windows call that returns its failure value and leaves the error code behind.
Fault WindowsFails(const char* function, int nth, intptr_t result, DWORD error) {
    return CallFault(function, nth, fake::Fails(result, error));
}

Fault Returns(const char* function, int nth, intptr_t result) {
    return CallFault(function, nth, fake::Returns(result));
}

// An OpenGL call that fails as a driver's does: it has no effect and leaves the error to be read.
Fault GlFails(const char* function, int nth, GLenum error) {
    fake::Outcome outcome = fake::RaisesGlError(error);
    outcome.result = 0;
    return CallFault(function, nth, outcome);
}

// An OpenGL call that does its work and also leaves an error.
Fault GlRaises(const char* function, int nth, GLenum error) {
    return CallFault(function, nth, fake::RaisesGlError(error));
}

Fault ProcAnswer(const char* function, intptr_t answer) {
    Fault fault = CallFault(function, 0, {});
    fault.kind = Fault::ProcAddress;
    fault.answer = answer;
    return fault;
}

Fault Removed(const char* path) {
    Fault fault = CallFault(path, 0, {});
    fault.kind = Fault::Remove;
    return fault;
}

Fault Written(const char* path, std::string bytes) {
    Fault fault = CallFault(path, 0, {});
    fault.kind = Fault::Write;
    fault.bytes = std::move(bytes);
    return fault;
}

Fault CompilerAnswers(fake::ShaderCompilerQuery query) {
    Fault fault = CallFault("glGetBooleanv", 0, {});
    fault.kind = Fault::CompilerQuery;
    fault.query = query;
    return fault;
}

void Apply(const Fault& fault) {
    switch (fault.kind) {
        case Fault::Call: fake::ScriptCall(fault.name, fault.nth, fault.outcome); break;
        case Fault::ProcAddress:
            fake::ScriptProcAddress(fault.name, fault.answer, fake::kErrorProcNotFound);
            break;
        case Fault::Remove: std::remove(fault.name.c_str()); break;
        case Fault::Write: kelvo_test::SceneData::Write(fault.name, fault.bytes); break;
        case Fault::CompilerQuery: fake::SetShaderCompilerQuery(fault.query); break;
    }
}

// Whether the run came to the point the fault is about: a row whose scripted call never happens
// would test nothing.
bool Reached(const Fault& fault) {
    const auto called = [](const char* function, size_t argument, const std::string& name) {
        for (const fake::Call& call : fake::Calls()) {
            if (call.function == function && call.args.size() > argument &&
                call.args[argument] == "\"" + name + "\"") {
                return true;
            }
        }
        return false;
    };
    switch (fault.kind) {
        case Fault::Call: return fake::CountCalls(fault.name) >= fault.nth;
        case Fault::ProcAddress: return called("wglGetProcAddress", 0, fault.name);
        case Fault::CompilerQuery: return fake::CountCalls("glGetBooleanv") > 0;
        case Fault::Remove:
        case Fault::Write: return true;  // every such row expects the file's own message
    }
    return false;
}

// A draw that a compatibility context lets through without what the game's draws need.
const std::string kDrawWithoutProgram = "draw without a vertex array, element buffer or program";

// ---- How a run ends ----

enum class Ending {
    ShellFails,    // no class or no window: -1, no frame
    StartUpFails,  // the scene could not be set up: the player is told why, -1, no frame
    Closed,        // frames run until the window is closed: 0
    Escaped,       // frames run until Escape is confirmed: 1
};

constexpr int kQuitAtPeek = 4;  // so three frames run before it
constexpr int kFramesOfARun = kQuitAtPeek - 1;

int ExitCodeOf(Ending ending) {
    return ending == Ending::Closed ? 0 : ending == Ending::Escaped ? 1 : -1;
}

int FramesOf(Ending ending) {
    return ending == Ending::Closed || ending == Ending::Escaped ? kFramesOfARun : 0;
}

// A failure box of the shell: no owner, an error icon, and the caption if there is one.
struct Box {
    std::string text;
    const char* caption;
    bool endedByQuit = false;  // a pending quit ended it before the player saw it
};

struct Row {
    std::string name;
    std::vector<Fault> faults;
    Ending ending;
    std::vector<std::string> debug;  // the whole debugger output, in order
    std::vector<Box> boxes;          // the shell's failure boxes, in order
    std::map<std::string, int> left; // what the failed calls kept alive; everything else is gone
    const char* survivor = nullptr;  // the scene's object that is still alive, if one is
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string BoxText(const std::string& owner, bool hasCaption, const std::string& caption,
                    UINT type, const std::string& text, bool endedByQuit = false) {
    char flags[16];
    std::snprintf(flags, sizeof(flags), "0x%X", type);
    return "owner " + owner + ", caption " + (hasCaption ? "\"" + caption + "\"" : "none") +
           ", type " + flags + (endedByQuit ? ", ended by the quit message" : "") + ": " + text;
}

std::vector<std::string> BoxesShown(HWND mainWindow) {
    std::vector<std::string> boxes;
    for (const fake::MessageBoxInfo& box : fake::MessageBoxes()) {
        const std::string owner = box.owner == nullptr                              ? "none"
                                  : box.owner == mainWindow && mainWindow != nullptr ? "main window"
                                                                                     : "other";
        boxes.push_back(
            BoxText(owner, box.hasCaption, box.caption, box.type, box.text, box.endedByQuit));
    }
    return boxes;
}

std::vector<std::string> BoxesExpected(const Row& row) {
    std::vector<std::string> boxes;
    if (row.ending == Ending::Escaped) {
        boxes.push_back(BoxText("main window", true, "Exit Program?", MB_YESNO | MB_ICONQUESTION,
                                "Are you sure you want to quit?"));
    }
    if (row.ending == Ending::StartUpFails) {
        const std::string reason = row.debug.empty() ? "" : "\n\n" + row.debug.front();
        boxes.push_back(BoxText("none", true, "Kelvo Game Couldn't Start", MB_ICONERROR,
                                "Kelvo could not start, so it will close now." + reason));
    }
    for (const Box& box : row.boxes) {
        boxes.push_back(BoxText("none", box.caption != nullptr,
                                box.caption == nullptr ? "" : box.caption, MB_ICONERROR, box.text,
                                box.endedByQuit));
    }
    return boxes;
}

// The scene's OpenGL objects while the game runs, by name.
std::map<std::string, GLuint> SceneObjects() {
    return {
        {"Default program", g_scene.defaultMaterial->program->programId},
        {"Red program", g_scene.red->program->programId},
        {"Green program", g_scene.green->program->programId},
        {"Blue program", g_scene.blue->program->programId},
        {"Yellow program", g_scene.yellow->program->programId},
        {"ball mesh", g_scene.ball.vertexArrayId},
        {"obs mesh", g_scene.obs.vertexArrayId},
        {"obsrev mesh", g_scene.obsrev.vertexArrayId},
        {"square mesh", g_scene.square.vertexArrayId},
    };
}

// Everything a run can leave alive, by kind; kinds with nothing alive are left out.
std::map<std::string, int> AliveAfterwards() {
    int windows = 0;
    for (const fake::WindowInfo& window : fake::Windows()) {
        windows += window.alive ? 1 : 0;
    }
    const std::map<std::string, int> all = {
        {"window", windows},
        {"window class", fake::IsClassRegistered("[Orin]'s Main Window Class") ? 1 : 0},
        {"rendering context", fake::LiveRenderingContexts()},
        {"device context", fake::HeldDeviceContexts()},
        {"buffer", static_cast<int>(fake::LiveGlObjects(fake::GlObjectKind::Buffer).size())},
        {"vertex array",
         static_cast<int>(fake::LiveGlObjects(fake::GlObjectKind::VertexArray).size())},
        {"program", static_cast<int>(fake::LiveGlObjects(fake::GlObjectKind::Program).size())},
        {"shader", static_cast<int>(fake::LiveGlObjects(fake::GlObjectKind::Shader).size())},
        {"file handle", fake::OpenFileHandles()},
        {"system text buffer", fake::OutstandingLocalAllocations()},
        {"LocalFree of a foreign pointer", fake::InvalidLocalFrees()},
        {"library reference", fake::LibraryReferences()},
        {"OpenGL call without a context", fake::GlCallsWithoutContext()},
        {kDrawWithoutProgram, fake::IncompleteDraws()},
    };
    std::map<std::string, int> alive;
    for (const auto& entry : all) {
        if (entry.second != 0) {
            alive.insert(entry);
        }
    }
    return alive;
}

// ---- The rows ----

#define KELVO_GL_FUNCTION_NAME(result, name, parameters, arguments) #name,
const char* const kEntryPoints[] = {KELVO_GL_FUNCTIONS(KELVO_GL_FUNCTION_NAME)};
#undef KELVO_GL_FUNCTION_NAME

std::string Uint32(uint32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::vector<Row> ShellRows() {
    const char* unregisterCaption = "Couldn't Unregister Main Window Class";
    const std::string unregister = "Windows failed to unregister the main window's class: ";
    return {
        {"Shell_RegisterClassExA",
         {WindowsFails("RegisterClassExA", 1, 0, fake::kErrorNotEnoughMemory)},
         Ending::ShellFails,
         {},
         {{"Windows failed to register the main window's class: " + kNoMemory,
           "No Main Window Class"}},
         {}},
        {"Shell_RegisterClassExA_ErrorWithoutText",
         {WindowsFails("RegisterClassExA", 1, 0, kCodeWithoutText)},
         Ending::ShellFails,
         {},
         {{"Windows failed to register the main window's class: Unknown Windows Error",
           "No Main Window Class"}},
         {}},
        {"Shell_CreateWindowExA",
         {WindowsFails("CreateWindowExA", 1, 0, fake::kErrorNotEnoughMemory)},
         Ending::ShellFails,
         {},
         {{"Windows failed to create the main window: " + kNoMemory, "No Main Window"}},
         {}},
        {"Shell_CreateWindowExA_ThenUnregisterClassA",
         {WindowsFails("CreateWindowExA", 1, 0, fake::kErrorNotEnoughMemory),
          WindowsFails("UnregisterClassA", 1, FALSE, fake::kErrorAccessDenied)},
         Ending::ShellFails,
         {},
         {{"Windows failed to create the main window: " + kNoMemory, "No Main Window"},
          {unregister + kAccessDenied, unregisterCaption}},
         {{"window class", 1}}},
        {"Shell_GetWindowRect",
         {WindowsFails("GetWindowRect", 1, FALSE, fake::kErrorInvalidWindowHandle)},
         Ending::ShellFails,
         {},
         {{"Windows failed to get the coordinates of the main window: " + kInvalidWindow, nullptr}},
         {}},
        {"Shell_GetClientRect",
         {WindowsFails("GetClientRect", 1, FALSE, fake::kErrorInvalidWindowHandle)},
         Ending::ShellFails,
         {},
         {{"Windows failed to get the dimensions of the main window's client area: " +
               kInvalidWindow,
           nullptr}},
         {}},
        {"Shell_MoveWindow",
         {WindowsFails("MoveWindow", 1, FALSE, fake::kErrorAccessDenied)},
         Ending::ShellFails,
         {},
         {{"Windows failed to resize the main window: " + kAccessDenied, nullptr}},
         {}},
        // The window that could not go keeps its class registered.
        {"Shell_MoveWindow_ThenDestroyWindow",
         {WindowsFails("MoveWindow", 1, FALSE, fake::kErrorAccessDenied),
          WindowsFails("DestroyWindow", 1, FALSE, fake::kErrorAccessDenied)},
         Ending::ShellFails,
         {},
         {{"Windows failed to resize the main window: " + kAccessDenied, nullptr},
          {"Windows failed to destroy the main window after an error in creation: " +
               kAccessDenied,
           nullptr},
          {unregister + kClassHasWindows, unregisterCaption}},
         {{"window", 1}, {"window class", 1}}},
        {"Shell_DestroyWindowAtShutdown",
         {WindowsFails("DestroyWindow", 1, FALSE, fake::kErrorAccessDenied)},
         Ending::Escaped,
         {},
         {{"Windows failed to destroy the main window: " + kAccessDenied,
           "Couldn't Destroy Main Window"},
          {unregister + kClassHasWindows, unregisterCaption}},
         {{"window", 1}, {"window class", 1}}},
        {"Shell_UnregisterClassAAtShutdown",
         {WindowsFails("UnregisterClassA", 1, FALSE, fake::kErrorAccessDenied)},
         Ending::Closed,
         {},
         {{unregister + kAccessDenied, unregisterCaption}},
         {{"window class", 1}}},
        // After a confirmed Escape the window still exists, and destroying it at shutdown posts
        // the quit message, which ends this box's modal loop at once: the player never sees it.
        {"Shell_UnregisterClassAAtShutdownAfterEscape",
         {WindowsFails("UnregisterClassA", 1, FALSE, fake::kErrorAccessDenied)},
         Ending::Escaped,
         {},
         {{unregister + kAccessDenied, unregisterCaption, true}},
         {{"window class", 1}}},
    };
}

std::vector<Row> ContextRows() {
    return {
        // GetDC leaves no error code, so there is no text to add.
        {"Context_GetDC",
         {Returns("GetDC", 1, 0)},
         Ending::StartUpFails,
         {"Windows failed to get the device context"},
         {},
         {}},
        {"Context_ChoosePixelFormat",
         {WindowsFails("ChoosePixelFormat", 1, 0, fake::kErrorInvalidPixelFormat)},
         Ending::StartUpFails,
         {"Windows couldn't choose the closest pixel format: " + kInvalidPixelFormat},
         {},
         {}},
        {"Context_SetPixelFormat",
         {WindowsFails("SetPixelFormat", 1, FALSE, fake::kErrorInvalidPixelFormat)},
         Ending::StartUpFails,
         {"Windows couldn't set the desired pixel format: " + kInvalidPixelFormat},
         {},
         {}},
        {"Context_wglCreateContext",
         {WindowsFails("wglCreateContext", 1, 0, fake::kErrorNotEnoughMemory)},
         Ending::StartUpFails,
         {"Windows failed to create an OpenGL rendering context: " + kNoMemory},
         {},
         {}},
        {"Context_wglMakeCurrent",
         {WindowsFails("wglMakeCurrent", 1, FALSE, fake::kErrorInvalidHandle)},
         Ending::StartUpFails,
         {"Windows failed to set the current OpenGL rendering context: " + kInvalidHandle},
         {},
         {}},
        // A context that could not be unset is not deleted.
        {"Context_UnsetAtShutdown",
         {WindowsFails("wglMakeCurrent", 2, FALSE, fake::kErrorInvalidHandle)},
         Ending::Closed,
         {"Windows failed to unset the current OpenGL rendering context: " + kInvalidHandle},
         {},
         {{"rendering context", 1}}},
        {"Context_wglDeleteContextAtShutdown",
         {WindowsFails("wglDeleteContext", 1, FALSE, fake::kErrorInvalidHandle)},
         Ending::Closed,
         {"Windows failed to delete the OpenGL rendering context: " + kInvalidHandle},
         {},
         {{"rendering context", 1}}},
    };
}

std::vector<Row> EntryPointRows() {
    const std::string notFound = "Windows failed to find the address of the OpenGL function \"";
    std::vector<Row> rows;
    for (const char* function : kEntryPoints) {
        rows.push_back({std::string("EntryPoint_") + function,
                        {ProcAnswer(function, 0)},
                        Ending::StartUpFails,
                        {notFound + function + "\": " + kNoProcedure},
                        {},
                        {}});
    }
    // Answers other than 0 leave no error code worth showing.
    const std::vector<Row> more = {
        {"EntryPoint_AnswerOne",
         {ProcAnswer("glActiveTexture", 1)},
         Ending::StartUpFails,
         {notFound + "glActiveTexture\""},
         {},
         {}},
        {"EntryPoint_AnswerTwo",
         {ProcAnswer("glCreateProgram", 2)},
         Ending::StartUpFails,
         {notFound + "glCreateProgram\""},
         {},
         {}},
        {"EntryPoint_AnswerThree",
         {ProcAnswer("glUseProgram", 3)},
         Ending::StartUpFails,
         {notFound + "glUseProgram\""},
         {},
         {}},
        {"EntryPoint_AnswerAllBits",
         {ProcAnswer("glVertexAttribPointer", -1)},
         Ending::StartUpFails,
         {notFound + "glVertexAttribPointer\""},
         {},
         {}},
        // The text is the failed lookup's, not the library's.
        {"EntryPoint_LibraryDoesNotLoad",
         {ProcAnswer("glBindBuffer", 0),
          WindowsFails("LoadLibraryA", 1, 0, fake::kErrorModNotFound)},
         Ending::StartUpFails,
         {notFound + "glBindBuffer\": " + kNoProcedure},
         {},
         {}},
        {"EntryPoint_LibraryDoesNotLoadAfterAnswerThree",
         {ProcAnswer("glBindBuffer", 3),
          WindowsFails("LoadLibraryA", 1, 0, fake::kErrorModNotFound)},
         Ending::StartUpFails,
         {notFound + "glBindBuffer\""},
         {},
         {}},
        // The system library exports OpenGL 1.1 only, so it never stands in for a run-time
        // function.
        {"EntryPoint_LibraryDoesNotExportIt",
         {ProcAnswer("glLinkProgram", 2)},
         Ending::StartUpFails,
         {notFound + "glLinkProgram\""},
         {},
         {}},
        {"EntryPoint_NoCurrentContext",
         {Returns("wglGetCurrentContext", 1, 0)},
         Ending::StartUpFails,
         {"OpenGL extensions can't be loaded without a current OpenGL context"},
         {},
         {}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

std::vector<Row> DataFileRows() {
    std::vector<Row> rows;
    // The nine files of the load list, in their order.
    for (const char* path : kelvo_test::SceneData::kFiles) {
        const std::string file = path;
        const std::string kind = file.substr(file.find('.') + 1);
        if (kind != "mesh" && kind != "material") {
            continue;
        }
        const std::string name = file.substr(5, file.find('.') - 5);
        rows.push_back({"Missing_" + name + "_" + kind,
                        {Removed(path)},
                        Ending::StartUpFails,
                        {"The " + kind + " file \"" + file + "\" could not be opened"},
                        {},
                        {}});
    }
    const std::vector<Row> more = {
        // Every material names the one program, so the first material is the one to fail, and
        // the program it could not build spoils the next mesh's upload.
        {"Missing_scene_program",
         {Removed("data/scene.program")},
         Ending::StartUpFails,
         {"The shader program file \"data/scene.program\" could not be opened",
          NoVertexArray(kInvalidValue)},
         {},
         {}},
        // A shader that cannot be read leaves each program with the other stage alone, which
        // links: the game runs without it.
        {"Missing_scene_vert",
         {Removed("data/scene.vert")},
         Ending::Closed,
         OncePerMaterial("Windows failed to open the shader file: " + kNoFile),
         {},
         {}},
        {"Missing_scene_frag",
         {Removed("data/scene.frag")},
         Ending::Closed,
         OncePerMaterial("Windows failed to open the shader file: " + kNoFile),
         {},
         {}},
        {"Damaged_mesh",
         {Written("data/ball.mesh", Uint32(3) + std::string(16, '\0'))},
         Ending::StartUpFails,
         {"The mesh file \"data/ball.mesh\" is too short for its 3 vertices and their index "
          "count"},
         {},
         {}},
        {"Damaged_material",
         {Written("data/Default.material", "data/scene.program")},
         Ending::StartUpFails,
         {"The material file \"data/Default.material\" has no NUL after its shader program path"},
         {},
         {}},
        {"Damaged_program",
         {Written("data/scene.program",
                  std::string("data/scene.vert") + '\0' + "data/scene.frag" + '\0')},
         Ending::StartUpFails,
         {"The shader program file \"data/scene.program\" ends before its render-state byte",
          NoVertexArray(kInvalidValue)},
         {},
         {}},
        {"Damaged_shaderSource",
         {Written("data/scene.vert", "void main() {\n#error cut short\n")},
         Ending::Closed,
         OncePerMaterial("The vertex shader failed to compile:\n0:1(1): error: #error cut short\n"),
         {},
         {}},
        // A shader without main compiles, but no program links.
        {"Unlinkable_shaderSource",
         {Written("data/scene.vert", "uniform mat4 g_transform_localToWorld;\n")},
         Ending::StartUpFails,
         {"The program failed to link:\nerror: vertex shader lacks `main'\n",
          NoVertexArray(kInvalidOperation)},
         {},
         {}},
        // The Yellow material comes last: its vertex shader is the ninth shader source read. Its
        // program links without it.
        {"ShaderFile_GetFileSizeEx",
         {WindowsFails("GetFileSizeEx", 9, FALSE, fake::kErrorAccessDenied)},
         Ending::Closed,
         {"Windows failed to get the size of shader: " + kAccessDenied},
         {},
         {}},
        {"ShaderFile_ReadFile",
         {WindowsFails("ReadFile", 9, FALSE, fake::kErrorAccessDenied)},
         Ending::Closed,
         {"Windows failed to read the contents of shader: " + kAccessDenied},
         {},
         {}},
        // A handle the system would not close stays open.
        {"ShaderFile_CloseHandle",
         {WindowsFails("CloseHandle", 9, FALSE, fake::kErrorInvalidHandle)},
         Ending::Closed,
         {"Windows failed to close the shader file handle: " + kInvalidHandle},
         {},
         {{"file handle", 1}}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The ball, the first file, is the mesh whose upload fails.
std::vector<Row> MeshUploadRows() {
    struct Step {
        const char* name;
        const char* function;
        int nth;
        GLenum error;
        std::string message;
        std::map<std::string, int> left;
    };
    const std::vector<Step> steps = {
        {"GenVertexArray", "glGenVertexArrays", 1, GL_INVALID_VALUE,
         "OpenGL failed to get an unused vertex array ID: " + kInvalidValue, {}},
        {"BindVertexArray", "glBindVertexArray", 1, GL_INVALID_OPERATION,
         "OpenGL failed to bind the vertex array: " + kInvalidOperation, {}},
        {"GenVertexBuffer", "glGenBuffers", 1, GL_INVALID_VALUE,
         "OpenGL failed to get an unused vertex buffer ID: " + kInvalidValue, {}},
        {"BindVertexBuffer", "glBindBuffer", 1, GL_INVALID_ENUM,
         "OpenGL failed to bind the vertex buffer: " + kInvalidEnum, {}},
        {"FillVertexBuffer", "glBufferData", 1, GL_OUT_OF_MEMORY,
         "OpenGL failed to allocate the vertex buffer: " + kOutOfMemory, {}},
        {"SetPosition", "glVertexAttribPointer", 1, GL_INVALID_VALUE,
         "OpenGL failed to set the POSITION vertex attribute: " + kInvalidValue, {}},
        {"EnablePosition", "glEnableVertexAttribArray", 1, GL_INVALID_VALUE,
         "OpenGL failed to enable the POSITION vertex attribute: " + kInvalidValue, {}},
        {"SetColor", "glVertexAttribPointer", 2, GL_INVALID_OPERATION,
         "OpenGL failed to set the COLOR0 vertex attribute: " + kInvalidOperation, {}},
        {"EnableColor", "glEnableVertexAttribArray", 2, GL_INVALID_VALUE,
         "OpenGL failed to enable the COLOR0 vertex attribute: " + kInvalidValue, {}},
        {"GenIndexBuffer", "glGenBuffers", 2, GL_INVALID_VALUE,
         "OpenGL failed to get an unused index buffer ID: " + kInvalidValue, {}},
        {"BindIndexBuffer", "glBindBuffer", 2, GL_INVALID_ENUM,
         "OpenGL failed to bind the index buffer: " + kInvalidEnum, {}},
        {"FillIndexBuffer", "glBufferData", 2, GL_OUT_OF_MEMORY,
         "OpenGL failed to allocate the index buffer: " + kOutOfMemory, {}},
        // With the array still bound, deleting the names would take them out of it: they stay.
        {"Unbind", "glBindVertexArray", 2, GL_INVALID_OPERATION,
         "OpenGL failed to unbind the vertex array: " + kInvalidOperation, {{"buffer", 2}}},
        {"DeleteVertexBufferName", "glDeleteBuffers", 1, GL_INVALID_VALUE,
         "OpenGL failed to delete the vertex buffer: " + kInvalidValue, {{"buffer", 1}}},
        {"DeleteIndexBufferName", "glDeleteBuffers", 2, GL_INVALID_VALUE,
         "\nOpenGL failed to delete the index buffer: " + kInvalidValue, {{"buffer", 1}}},
    };
    std::vector<Row> rows;
    for (const Step& step : steps) {
        rows.push_back({std::string("MeshUpload_") + step.name,
                        {GlFails(step.function, step.nth, step.error)},
                        Ending::StartUpFails,
                        {step.message},
                        {},
                        step.left});
    }
    return rows;
}

// The Yellow material's program is the fifth built, so its shaders are the ninth (vertex) and
// tenth (fragment) of each compile call; each shader asks glGetShaderiv twice (log length, then
// status) and each program glGetProgramiv twice. A shader that fails is left out and the program
// links with the other stage alone. A program that fails is still bound every frame: being the
// last load, the Yellow one lets the game run; the Default material's, the first, spoils the next
// upload and ends start-up.
std::vector<Row> ProgramBuildRows() {
    struct ShaderStep {
        const char* name;
        const char* function;
        int vertexCall;
        int fragmentCall;
        GLenum error;
        const char* sentence;  // with "%s" for the shader's kind
    };
    const std::vector<ShaderStep> shaderSteps = {
        {"CreateShader", "glCreateShader", 9, 10, GL_INVALID_ENUM,
         "OpenGL failed to get an unused %s shader ID: "},
        {"ShaderSource", "glShaderSource", 9, 10, GL_INVALID_VALUE,
         "OpenGL failed to set the %s shader source code: "},
        {"CompileShader", "glCompileShader", 9, 10, GL_INVALID_OPERATION,
         "OpenGL failed to compile the %s shader source code: "},
        {"CompileLogLength", "glGetShaderiv", 17, 19, GL_INVALID_ENUM,
         "OpenGL failed to get the length of the %s shader compilation info: "},
        {"CompileLog", "glGetShaderInfoLog", 9, 10, GL_INVALID_VALUE,
         "OpenGL failed to get compilation info of the %s shader source code: "},
        {"CompileStatus", "glGetShaderiv", 18, 20, GL_INVALID_ENUM,
         "OpenGL failed to find out if compilation of the %s shader source code succeeded: "},
        {"AttachShader", "glAttachShader", 9, 10, GL_INVALID_OPERATION,
         "OpenGL failed to attach the %s shader to the program: "},
    };
    const std::map<GLenum, std::string> errorText = {{GL_INVALID_ENUM, kInvalidEnum},
                                                     {GL_INVALID_VALUE, kInvalidValue},
                                                     {GL_INVALID_OPERATION, kInvalidOperation}};
    std::vector<Row> rows;
    for (const char* kind : {"vertex", "fragment"}) {
        const bool vertex = std::string(kind) == "vertex";
        const std::string prefix = std::string("ProgramBuild_") + (vertex ? "Vertex" : "Fragment");
        for (const ShaderStep& step : shaderSteps) {
            char sentence[160];
            std::snprintf(sentence, sizeof(sentence), step.sentence, kind);
            rows.push_back({prefix + step.name,
                            {GlFails(step.function, vertex ? step.vertexCall : step.fragmentCall,
                                     step.error)},
                            Ending::Closed,
                            {sentence + errorText.at(step.error)},
                            {},
                            {}});
        }
        // No name and no error: no shader to delete.
        rows.push_back({prefix + "CreateShaderGivesNoName",
                        {Returns("glCreateShader", vertex ? 9 : 10, 0)},
                        Ending::Closed,
                        {std::string("OpenGL failed to get an unused ") + kind + " shader ID"},
                        {},
                        {}});
        // The shader was attached and the program links with both; the shader that was not
        // deleted outlives the program.
        rows.push_back({prefix + "DeleteShader",
                        {GlFails("glDeleteShader", vertex ? 9 : 10, GL_INVALID_VALUE)},
                        Ending::Closed,
                        {std::string("OpenGL failed to delete the ") + kind + " shader ID: " +
                         kInvalidValue},
                        {},
                        {{"shader", 1}}});
    }
    const std::vector<Row> more = {
        // Without a Yellow program its bind puts no program in use, and the two obstacles are
        // drawn with none in every frame.
        {"ProgramBuild_CreateProgram",
         {GlFails("glCreateProgram", 5, GL_OUT_OF_MEMORY)},
         Ending::Closed,
         {"OpenGL failed to create a program: " + kOutOfMemory, kLastFrameAtRelease},
         {},
         {{kDrawWithoutProgram, 2 * kFramesOfARun}}},
        {"ProgramBuild_CreateProgramGivesNoName",
         {Returns("glCreateProgram", 5, 0)},
         Ending::Closed,
         {"OpenGL failed to create a program", kLastFrameAtRelease},
         {},
         {{kDrawWithoutProgram, 2 * kFramesOfARun}}},
        {"ProgramBuild_LinkProgram",
         {GlFails("glLinkProgram", 5, GL_INVALID_OPERATION)},
         Ending::Closed,
         {"OpenGL failed to link the program: " + kInvalidOperation, kLastFrameAtRelease},
         {},
         {}},
        // The program linked, so the game draws with it, but its transform locations were never
        // looked up: they keep their first value, 0, and the driver put no uniform there (where
        // a driver does, the matrices land in it). The last frame's refused upload is still
        // pending at release.
        {"ProgramBuild_LinkLogLength",
         {GlFails("glGetProgramiv", 9, GL_INVALID_ENUM)},
         Ending::Closed,
         {"OpenGL failed to get the length of the program link info: " + kInvalidEnum,
          kLastFrameAtRelease},
         {},
         {}},
        {"ProgramBuild_LinkLog",
         {GlFails("glGetProgramInfoLog", 5, GL_INVALID_VALUE)},
         Ending::Closed,
         {"OpenGL failed to get link info of the program: " + kInvalidValue, kLastFrameAtRelease},
         {},
         {}},
        {"ProgramBuild_LinkStatus",
         {GlFails("glGetProgramiv", 10, GL_INVALID_ENUM)},
         Ending::Closed,
         {"OpenGL failed to find out if linking of the program succeeded: " + kInvalidEnum,
          kLastFrameAtRelease},
         {},
         {}},
        {"ProgramBuild_DefaultMaterialCreateProgram",
         {GlFails("glCreateProgram", 1, GL_OUT_OF_MEMORY)},
         Ending::StartUpFails,
         {"OpenGL failed to create a program: " + kOutOfMemory, NoVertexArray(kInvalidValue)},
         {},
         {}},
        // The transform look-ups are not checked: their error is the next check's.
        {"ProgramBuild_DefaultMaterialUniformLocation",
         {GlRaises("glGetUniformLocation", 1, GL_INVALID_OPERATION)},
         Ending::StartUpFails,
         {NoVertexArray(kInvalidOperation)},
         {},
         {}},
        // Without a compiler every program is linked empty.
        {"ProgramBuild_NoShaderCompiler",
         {CompilerAnswers(fake::ShaderCompilerQuery::Unavailable)},
         Ending::Closed,
         OncePerMaterial("Compiling shaders at run-time isn't supported on this implementation "
                         "(this should never happen)",
                         2),
         {},
         {}},
        // A driver that does not know the question is taken to have a compiler.
        {"ProgramBuild_ShaderCompilerQueryUnknown",
         {CompilerAnswers(fake::ShaderCompilerQuery::Unknown)},
         Ending::Closed,
         {},
         {},
         {}},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Release order: Default program, ball, obs, Red, Blue, Green and Yellow programs, obsrev, square.
// A deletion that fails keeps its object; every other one still goes. A program that stays keeps
// its two shaders, which go only with it.
std::vector<Row> ReleaseRows() {
    const std::map<std::string, int> program = {{"program", 1}, {"shader", 2}};
    const std::map<std::string, int> vertexArray = {{"vertex array", 1}};
    // Each object with the call of its kind that deletes it.
    const std::vector<std::pair<const char*, int>> order = {
        {"Default program", 1}, {"ball mesh", 1},      {"obs mesh", 2},
        {"Red program", 2},     {"Blue program", 3},   {"Green program", 4},
        {"Yellow program", 5},  {"obsrev mesh", 3},    {"square mesh", 4}};
    std::vector<Row> rows;
    for (const auto& [object, nth] : order) {
        const bool isProgram = std::string(object).find("program") != std::string::npos;
        std::string name = std::string("Release_") + object;
        name[name.find(' ')] = '_';
        Row row{name,
                {GlFails(isProgram ? "glDeleteProgram" : "glDeleteVertexArrays", nth,
                         GL_INVALID_VALUE)},
                Ending::Closed,
                {std::string("OpenGL failed to delete the ") +
                 (isProgram ? "program: " : "vertex array: ") + kInvalidValue},
                {},
                isProgram ? program : vertexArray};
        row.survivor = object;
        rows.push_back(row);
    }
    return rows;
}

// Calls whose results the game does not look at: their failure changes nothing it shows or
// returns. What a failed release call keeps stays alive.
std::vector<Row> UncheckedRows() {
    return {
        {"Unchecked_LoadIconA",
         {Returns("LoadIconA", 1, 0)},
         Ending::Closed,
         {},
         {},
         {}},
        {"Unchecked_LoadCursorA",
         {Returns("LoadCursorA", 1, 0)},
         Ending::Closed,
         {},
         {},
         {}},
        {"Unchecked_ShowWindow",
         {WindowsFails("ShowWindow", 1, FALSE, fake::kErrorInvalidWindowHandle)},
         Ending::Escaped,
         {},
         {},
         {}},
        {"Unchecked_SwapBuffers",
         {WindowsFails("SwapBuffers", 1, FALSE, fake::kErrorInvalidHandle)},
         Ending::Closed,
         {},
         {},
         {}},
        // The window's own device context lives and dies with the window, whatever ReleaseDC
        // answers.
        {"Unchecked_ReleaseDC",
         {Returns("ReleaseDC", 1, 0)},
         Ending::Escaped,
         {},
         {},
         {}},
        // The library was asked in vain; the reference it could not give back stays.
        {"Unchecked_FreeLibrary",
         {ProcAnswer("glLinkProgram", 0),
          WindowsFails("FreeLibrary", 1, FALSE, fake::kErrorInvalidHandle)},
         Ending::StartUpFails,
         {"Windows failed to find the address of the OpenGL function \"glLinkProgram\": " +
          kNoProcedure},
         {},
         {{"library reference", 1}}},
    };
}

std::vector<Row> AllRows() {
    std::vector<Row> rows;
    for (const std::vector<Row>& group : {ShellRows(), ContextRows(), EntryPointRows(),
                                          DataFileRows(), MeshUploadRows(), ProgramBuildRows(),
                                          ReleaseRows(), UncheckedRows()}) {
        rows.insert(rows.end(), group.begin(), group.end());
    }
    return rows;
}

// A row that only removes or rewrites data files can be played by the real exe as well: the
// twin tests run those rows under Wine (tests/e2e/test_twin.py).
bool FromDataFilesAlone(const Row& row) {
    for (const Fault& fault : row.faults) {
        if (fault.kind != Fault::Remove && fault.kind != Fault::Write) {
            return false;
        }
    }
    return !row.faults.empty();
}

// ---- The test ----

class FailurePathsTest : public kelvo_test::KelvoTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(data_.Enter());
    }
    kelvo_test::SceneData data_;
};

TEST_P(FailurePathsTest, ShowsItsMessagesEndsWithItsCodeAndLeavesNothingElseAlive) {
    const Row& row = GetParam();
    for (const Fault& fault : row.faults) {
        Apply(fault);
    }
    // Every run is offered its way out, so a start-up that goes on when it should not still ends.
    const Ending ending = row.ending;
    std::map<std::string, GLuint> sceneObjects;
    fake::SetPeekHook([ending, &sceneObjects](int peekCall) {
        if (peekCall == kQuitAtPeek) {
            sceneObjects = SceneObjects();
            if (ending == Ending::Escaped) {
                fake::PostTestMessage(g_mainWindow, WM_CHAR, VK_ESCAPE, 0);
            } else {
                fake::PostTestMessage(g_mainWindow, WM_CLOSE, 0, 0);
            }
        }
    });
    if (ending == Ending::Escaped) {
        fake::ScriptCall("MessageBoxA", 1, fake::Returns(IDYES));
    }

    const int exitCode = WinMain(TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT);

    const std::vector<fake::WindowInfo> windows = fake::Windows();
    const HWND mainWindow = windows.empty() ? nullptr : windows.front().handle;
    EXPECT_EQ(exitCode, ExitCodeOf(ending));
    EXPECT_EQ(fake::FramesSwapped(), FramesOf(ending));
    EXPECT_EQ(fake::DebugOutput(), row.debug);
    EXPECT_EQ(BoxesShown(mainWindow), BoxesExpected(row));
    EXPECT_EQ(AliveAfterwards(), row.left);
    if (row.survivor != nullptr) {
        const bool isProgram = std::string(row.survivor).find("program") != std::string::npos;
        const std::set<GLuint> alive = fake::LiveGlObjects(
            isProgram ? fake::GlObjectKind::Program : fake::GlObjectKind::VertexArray);
        ASSERT_EQ(sceneObjects.count(row.survivor), 1u);
        EXPECT_EQ(alive, std::set<GLuint>{sceneObjects[row.survivor]}) << row.survivor;
    }
    for (const Fault& fault : row.faults) {
        EXPECT_TRUE(Reached(fault)) << fault.name << " #" << fault.nth << " never came";
    }
    if (!kelvo_test::FailureTwinDir().empty() && FromDataFilesAlone(row) && !HasFailure()) {
        std::vector<std::string> captions;
        std::vector<std::string> texts;
        for (const fake::MessageBoxInfo& box : fake::MessageBoxes()) {
            captions.push_back(box.caption);
            texts.push_back(box.text);
        }
        EXPECT_TRUE(
            kelvo_test::ExportFailureRowForWine(row.name, exitCode, row.debug, captions, texts))
            << "could not write the row to " << kelvo_test::FailureTwinDir();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFailurePoint, FailurePathsTest, ::testing::ValuesIn(AllRows()),
    [](const ::testing::TestParamInfo<Row>& param) { return param.param.name; });

}  // namespace
