// Shader programs against the double's compiler and linker: the file format, the build's steps and
// their messages, the render states that Bind applies, the transform locations and release.
// Shader program and source files are real files in a temporary folder.
#include "graphics/shader_program.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

// Drives ShaderProgram with real files and a driver double, then compares the recorded OpenGL
// calls, the debug output and the objects still alive with what is expected. A test writes its
// sources into the fixture's folder, may set a compiler, a linker or a scripted failure, and calls
// Load, Build, one compile step, Bind or Release. Whatever is scripted has to be in place before
// that call. The fixture empties the record after bringing up the device, so its own calls stay
// out of the comparisons.
const std::string kVertexSource =
    "uniform mat4 g_transform_localToWorld;\n"
    "uniform mat4 g_transform_worldToView;\n"
    "uniform mat4 g_transform_viewToScreen;\n"
    "void main() {\n"
    "    gl_Position = vec4(1.0) * g_transform_localToWorld * g_transform_worldToView *\n"
    "                  g_transform_viewToScreen;\n"
    "}\n";
const std::string kFragmentSource =
    "uniform float g_fade;\nout vec4 colour;\nvoid main() { colour = vec4(g_fade); }\n";

// The file layout: two paths, each closed by a NUL, then rest, whose first byte is the render
// state. The NUL is added as a character, since a plain literal would be cut at it.
std::string ProgramFileBytes(const std::string& vertexPath, const std::string& fragmentPath,
                             const std::string& rest) {
    return vertexPath + '\0' + fragmentPath + '\0' + rest;
}

// A GL call that does nothing and leaves an error, as a failing driver call does.
fake::Outcome FailsWithGlError(GLenum error) {
    // RaisesGlError says which error is left; the result of 0 is what the caller gets back, so a
    // failing glCreateShader hands out no shader name.
    fake::Outcome outcome = fake::RaisesGlError(error);
    outcome.result = 0;
    return outcome;
}

// Arguments are kept as text and counted from 0: index 1 of glGetShaderiv is the value asked for,
// and a string argument comes with its quotes. The index has to exist in the matching calls, as it
// is not checked here.
std::vector<std::string> ArgumentOfEach(const std::string& function, size_t index) {
    std::vector<std::string> values;
    for (const fake::Call& call : fake::Calls()) {
        if (call.function == function) {
            values.push_back(call.args[index]);
        }
    }
    return values;
}

// Whole calls with their arguments, such as glEnable(3042), and without a filter by library, so a
// stray call outside OpenGL breaks a comparison too.
std::vector<std::string> AllCallTexts() {
    std::vector<std::string> texts;
    for (const fake::Call& call : fake::Calls()) {
        texts.push_back(call.Text());
    }
    return texts;
}

// The OpenGL calls, without GLU's.
std::vector<std::string> GlCallNames() {
    std::vector<std::string> names;
    for (const fake::Call& call : fake::Calls()) {
        // The second test drops GLU, whose names begin with gl too; glUniform and glUseProgram
        // stay, because the comparison sees their capital U. Windows' own wgl calls fail the first
        // test.
        if (call.function.compare(0, 2, "gl") == 0 && call.function.compare(0, 3, "glu") != 0) {
            names.push_back(call.function);
        }
    }
    return names;
}

class ShaderProgramTest : public KelvoTest {
protected:
    // The device comes up before the test body because the body calls and replaces the OpenGL
    // entry points. Clearing the record comes last, or the bring-up calls would appear in the
    // expected lists.
    void SetUp() override {
        KelvoTest::SetUp();
        std::string pattern = ::testing::TempDir() + "kelvo-shader-program-XXXXXX";
        // mkdtemp writes the final name into the string's own buffer, so pattern holds the real
        // path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());
        fake::ClearCalls();
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        KelvoTest::TearDown();
    }

    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

    // Gives back the path so that calls can be nested. The stream is a temporary, so the file is
    // written and closed before the return; an existing file is replaced.
    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Writes both sources and a shader program file naming them; gives the program file's path.
    std::string WriteProgram(const std::string& rest, const std::string& vertexSource = kVertexSource,
                             const std::string& fragmentSource = kFragmentSource) const {
        // The fixed names mean that a second call in one test overwrites the files of the first.
        return WriteFile("shader.program",
                         ProgramFileBytes(WriteFile("shader.vert", vertexSource),
                                          WriteFile("shader.frag", fragmentSource), rest));
    }

private:
    std::string folder_;
};

// ---- Loading and building ----

// Each compile step's calls, every guarded call followed by one read of the error state.
std::vector<std::string> CompileStepCalls() {
    // Nine calls, each with its glGetError, so 18 names per shader. The length query comes before
    // the log and the status query after it. The shader is deleted once it is attached: OpenGL
    // then keeps it until the program goes.
    return {"glGetBooleanv", "glGetError",      "glCreateShader",     "glGetError",
            "glShaderSource", "glGetError",     "glCompileShader",    "glGetError",
            "glGetShaderiv", "glGetError",      "glGetShaderInfoLog", "glGetError",
            "glGetShaderiv", "glGetError",      "glAttachShader",     "glGetError",
            "glDeleteShader", "glGetError"};
}

// The vertex file carries a NUL and, after it, text that is no shader source. The 19 is the NUL,
// 17 characters and the line break; without the explicit length the string would end at the NUL
// and the file would not hold the tail.
TEST_F(ShaderProgramTest, LoadCompilesTheFirstPathAsVertexAndTheSecondAsFragmentShader) {
    // The compiler sees the source only up to its first NUL.
    const std::string vertexFile = kVertexSource + std::string("\0#error not source\n", 19);
    const std::string path = WriteProgram(std::string(1, '\x07'), vertexFile);
    ShaderProgram program{};

    ASSERT_TRUE(program.Load(path.c_str()));

    EXPECT_TRUE(fake::DebugOutput().empty());
    EXPECT_EQ(program.renderStateFlags, 7);
    ASSERT_TRUE(fake::IsProgramLinked(program.programId));
    const std::vector<GLuint> shaders = fake::AttachedShaders(program.programId);
    ASSERT_EQ(shaders.size(), 2u);
    EXPECT_EQ(fake::ShaderTypeOf(shaders[0]), static_cast<GLenum>(GL_VERTEX_SHADER));
    EXPECT_EQ(fake::ShaderSourceOf(shaders[0]), kVertexSource);
    EXPECT_EQ(fake::ShaderTypeOf(shaders[1]), static_cast<GLenum>(GL_FRAGMENT_SHADER));
    EXPECT_EQ(fake::ShaderSourceOf(shaders[1]), kFragmentSource);
    const GLint locations[] = {program.localToWorldLocation, program.worldToViewLocation,
                               program.viewToScreenLocation};
    const char* names[] = {"g_transform_localToWorld", "g_transform_worldToView",
                           "g_transform_viewToScreen"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(locations[i], -1) << names[i];
        EXPECT_EQ(locations[i], fake::UniformLocationOf(program.programId, names[i])) << names[i];
    }

    // Program creation gives 2 names, two compile steps 36 and the link with its look-ups 11, so
    // 49 in all. The three glGetUniformLocation calls have no error read after them.
    std::vector<std::string> expected = {"glCreateProgram", "glGetError"};
    for (int shader = 0; shader < 2; ++shader) {
        const std::vector<std::string> step = CompileStepCalls();
        expected.insert(expected.end(), step.begin(), step.end());
    }
    const std::vector<std::string> linking = {
        "glLinkProgram",        "glGetError",           "glGetProgramiv",
        "glGetError",           "glGetProgramInfoLog",  "glGetError",
        "glGetProgramiv",       "glGetError",           "glGetUniformLocation",
        "glGetUniformLocation", "glGetUniformLocation"};
    expected.insert(expected.end(), linking.begin(), linking.end());
    EXPECT_EQ(GlCallNames(), expected);
    // The log length is asked before the status, for shaders and the program alike.
    const std::string length = std::to_string(GL_INFO_LOG_LENGTH);
    EXPECT_EQ(ArgumentOfEach("glGetShaderiv", 1),
              (std::vector<std::string>{length, std::to_string(GL_COMPILE_STATUS), length,
                                        std::to_string(GL_COMPILE_STATUS)}));
    EXPECT_EQ(ArgumentOfEach("glGetProgramiv", 1),
              (std::vector<std::string>{length, std::to_string(GL_LINK_STATUS)}));
    EXPECT_EQ(fake::OpenFileHandles(), 0);

    // The program holds the only references to its shaders.
    program.Release();
    // Three objects, the program and its two shaders, have to be gone after one Release.
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
}

// The source declares the uniforms in the reverse of the look-up order, so the recorded order can
// come from the code alone.
TEST_F(ShaderProgramTest, LocationsAreLookedUpInOrderAndAMissingOrUnusedUniformIsMinusOne) {
    // worldToView is declared but unused, so the driver drops it.
    const std::string path =
        WriteProgram(std::string(1, '\0'),
                     "uniform mat4 g_transform_viewToScreen;\n"
                     "uniform mat4 g_transform_worldToView;\n"
                     "uniform mat4 g_transform_localToWorld;\n"
                     "void main() { gl_Position = vec4(1.0) * g_transform_localToWorld *\n"
                     "                            g_transform_viewToScreen; }\n");
    ShaderProgram program{};

    ASSERT_TRUE(program.Load(path.c_str()));

    EXPECT_EQ(ArgumentOfEach("glGetUniformLocation", 1),
              (std::vector<std::string>{"\"g_transform_localToWorld\"",
                                        "\"g_transform_worldToView\"",
                                        "\"g_transform_viewToScreen\""}));
    EXPECT_EQ(program.localToWorldLocation,
              fake::UniformLocationOf(program.programId, "g_transform_localToWorld"));
    EXPECT_EQ(program.worldToViewLocation, -1);
    EXPECT_EQ(program.viewToScreenLocation,
              fake::UniformLocationOf(program.programId, "g_transform_viewToScreen"));
    EXPECT_NE(program.localToWorldLocation, -1);
    EXPECT_NE(program.viewToScreenLocation, -1);
    EXPECT_NE(program.localToWorldLocation, program.viewToScreenLocation);
    EXPECT_TRUE(fake::DebugOutput().empty());
}

// A shader that cannot be used is left out; the link runs with the other and speaks for itself.
struct BrokenVertexShader {
    const char* name;
    // When false, the path names a file that is not written, so opening it fails before the
    // compiler is reached.
    bool fileExists;
    const char* message;
};

// googletest finds this by argument type and prints the row's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const BrokenVertexShader& row, std::ostream* out) {
    *out << row.name;
}

class BrokenVertexShaderTest : public ShaderProgramTest,
                               public ::testing::WithParamInterface<BrokenVertexShader> {};

TEST_P(BrokenVertexShaderTest, StillCompilesTheFragmentShaderAndLinks) {
    // A source containing oops fails with a log, and other sources compile with an empty one, so
    // the fragment shader still passes.
    fake::SetShaderCompiler([](GLenum, const std::string& source, std::string& log) {
        log = source.find("oops") == std::string::npos ? "" : "0:1(1): error: syntax error\n";
        return log.empty();
    });
    // The link fails on purpose and its log carries the number of shaders attached, so the message
    // itself proves that the broken one was left out.
    fake::SetProgramLinker([](const std::vector<GLuint>& shaders, std::string& log) {
        log = "error: " + std::to_string(shaders.size()) + " shader attached\n";
        return false;
    });
    const std::string vertexPath =
        GetParam().fileExists ? WriteFile("broken.vert", "oops\n") : PathOf("missing.vert");
    const std::string path =
        WriteFile("shader.program", ProgramFileBytes(vertexPath, WriteFile("shader.frag",
                                                                           kFragmentSource),
                                                     "\x07"));
    ShaderProgram program{};

    // Load gives true although the link fails: its result does not tell whether programId is
    // usable, and the failure shows in the debug output.
    EXPECT_TRUE(program.Load(path.c_str()));

    EXPECT_EQ(fake::DebugOutput(),
              (std::vector<std::string>{GetParam().message,
                                        "The program failed to link:\nerror: 1 shader attached\n"}));
    const std::vector<GLuint> attached = fake::AttachedShaders(program.programId);
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(fake::ShaderTypeOf(attached[0]), static_cast<GLenum>(GL_FRAGMENT_SHADER));
    EXPECT_EQ(program.renderStateFlags, 7);
    // 0 is the value the record started with: after a failed link the locations are not looked up,
    // as the next count confirms.
    EXPECT_EQ(program.localToWorldLocation, 0);
    EXPECT_EQ(fake::CountCalls("glGetUniformLocation"), 0);
    // programId keeps the unlinked program, so Release still has something to delete.
    program.Release();
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shaders, BrokenVertexShaderTest,
    ::testing::Values(
        BrokenVertexShader{"SyntaxError", true,
                           "The vertex shader failed to compile:\n0:1(1): error: syntax error\n"},
        BrokenVertexShader{"MissingFile", false,
                           "Windows failed to open the shader file: The system cannot find the "
                           "file specified.\r\n"}),
    [](const ::testing::TestParamInfo<BrokenVertexShader>& param) { return param.param.name; });

// Files that cannot be a shader program: one sentence, no OpenGL call, the record untouched.
struct RefusedFile {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    // The end of the sentence; the test puts the file's path before it.
    const char* problem;
};

void PrintTo(const RefusedFile& row, std::ostream* out) {
    *out << row.name;
}

class RefusedShaderProgramFileTest : public ShaderProgramTest,
                               public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(RefusedShaderProgramFileTest, IsReportedAndBuildsNothing) {
    const std::string path = GetParam().bytes ? WriteFile("x.program", *GetParam().bytes)
                                              : PathOf("x.program");
    // Five values that differ from one another and from a fresh record, so a write to one field
    // would show. 77 is no program made here, so the test does not call Release.
    ShaderProgram program{0x55, 77, 1, 2, 3};

    // True for a refused file as well, so a caller learns of the refusal from the message and not
    // from the result.
    EXPECT_TRUE(program.Load(path.c_str()));

    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{"The shader program file \"" + path + "\" " +
                                       GetParam().problem});
    EXPECT_TRUE(GlCallNames().empty());
    EXPECT_EQ(program.renderStateFlags, 0x55);
    EXPECT_EQ(program.programId, 77u);
    EXPECT_EQ(program.localToWorldLocation, 1);
    EXPECT_EQ(program.worldToViewLocation, 2);
    EXPECT_EQ(program.viewToScreenLocation, 3);
}

// The lengths keep the closing NULs: 7 is a.vert with its NUL, 13 adds b.frag without one, and 14
// closes that path too but leaves no render-state byte. Dropping the last byte of the 7 or of the
// 14 gives a different message, and those are the boundaries these rows test.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedShaderProgramFileTest,
    ::testing::Values(
        RefusedFile{"Missing", std::nullopt, "could not be opened"},
        RefusedFile{"Empty", std::string(), "has no NUL after its vertex shader path"},
        RefusedFile{"OnePathUnterminated", std::string("a.vert"),
                    "has no NUL after its vertex shader path"},
        RefusedFile{"OnlyTheVertexPath", std::string("a.vert\0", 7),
                    "has no NUL after its fragment shader path"},
        RefusedFile{"SecondPathUnterminated", std::string("a.vert\0b.frag", 13),
                    "has no NUL after its fragment shader path"},
        RefusedFile{"NoRenderStateByte", std::string("a.vert\0b.frag\0", 14),
                    "ends before its render-state byte"}),
    [](const ::testing::TestParamInfo<RefusedFile>& param) { return param.param.name; });

// The dot names the fixture's folder itself, so the path exists, and the refusal has a message of
// its own, apart from the one for a missing file.
TEST_F(ShaderProgramTest, AFolderNamedAsTheProgramFileIsRefusedWithoutReadingIt) {
    // Found by fuzzing: a material naming "." as its program file.
    const std::string folder = PathOf(".");
    ShaderProgram program{};

    EXPECT_TRUE(program.Load(folder.c_str()));

    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{"The shader program file \"" + folder + "\" is not a file"});
    EXPECT_TRUE(GlCallNames().empty());
    EXPECT_EQ(program.programId, 0u);
}

// An empty path is still a path: that shader cannot be opened and the other is built.
TEST_F(ShaderProgramTest, AnEmptyShaderPathFailsToOpenAndTheOtherShaderIsAttached) {
    struct Row {
        bool vertexPathEmpty;
        GLenum attachedType;
    };
    // One row per side, so both directions are seen: a missing vertex shader must not stop the
    // fragment shader, nor the other way round.
    for (const Row& row : {Row{true, GL_FRAGMENT_SHADER}, Row{false, GL_VERTEX_SHADER}}) {
        SCOPED_TRACE(row.vertexPathEmpty ? "empty vertex path" : "empty fragment path");
        // Starts the second row from a new device, so the messages and attached shaders are those
        // of this row.
        kelvo_test::ResetProcess();
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());
        const std::string vertexPath =
            row.vertexPathEmpty ? "" : WriteFile("shader.vert", kVertexSource);
        const std::string fragmentPath =
            row.vertexPathEmpty ? WriteFile("shader.frag", kFragmentSource) : "";
        const std::string path =
            WriteFile("shader.program", ProgramFileBytes(vertexPath, fragmentPath, "\x05"));
        ShaderProgram program{};

        EXPECT_TRUE(program.Load(path.c_str()));

        const std::vector<std::string> output = fake::DebugOutput();
        ASSERT_FALSE(output.empty());
        // Just the start of the first message is checked: the system's reason for an empty path is
        // left open, and the link may add a message of its own.
        EXPECT_EQ(output[0].rfind("Windows failed to open the shader file: ", 0), 0u) << output[0];
        EXPECT_EQ(program.renderStateFlags, 5);
        const std::vector<GLuint> attached = fake::AttachedShaders(program.programId);
        ASSERT_EQ(attached.size(), 1u);
        EXPECT_EQ(fake::ShaderTypeOf(attached[0]), row.attachedType);
        program.Release();
    }
}

// ---- The build's failures ----

// A driver that answers the log length query of shaders (glGetShaderiv) or programs
// (glGetProgramiv) with a length the heap cannot serve.
constexpr GLint kUnservableLogLength = 1 << 30;
// The driver's own query, saved by ReportUnservableLogLength so that the replacement below can
// still call it.
glGetShaderivProc g_driverGetiv = nullptr;

void APIENTRY GetivWithUnservableLogLength(GLuint object, GLenum name, GLint* value) {
    // The driver answers first, so the compile or link status passes through unchanged; the length
    // alone is replaced.
    g_driverGetiv(object, name, value);
    if (name == GL_INFO_LOG_LENGTH) {
        *value = kUnservableLogLength;
    }
}

// Works on glGetShaderiv and glGetProgramiv alike, as both have this pointer type and come in by
// reference. The driver's function has to be saved before it is replaced, or the replacement would
// call itself. Allocations from 1 << 30 = 1073741824 bytes upwards then fail, which is the size in
// the expected messages.
void ReportUnservableLogLength(glGetShaderivProc& query) {
    g_driverGetiv = query;
    query = GetivWithUnservableLogLength;
    fake::FailAllocationsFrom(kUnservableLogLength);
}

struct BuildFailure {
    const char* name;
    std::function<void()> inject;
    const char* lastCall;  // the failing call: nothing after it but the error read
    const char* message;
};

void PrintTo(const BuildFailure& row, std::ostream* out) {
    *out << row.name;
}

class ShaderBuildFailureTest : public ShaderProgramTest,
                         public ::testing::WithParamInterface<BuildFailure> {};

TEST_P(ShaderBuildFailureTest, WritesItsMessageAndStopsThere) {
    GetParam().inject();
    const std::string vertexPath = WriteFile("shader.vert", kVertexSource);
    const std::string fragmentPath = WriteFile("shader.frag", kFragmentSource);
    // 11, 12 and 13 mark the locations: a build that fails has to leave them as they were.
    ShaderProgram program{0, 0, 11, 12, 13};

    EXPECT_FALSE(program.Build(vertexPath.c_str(), fragmentPath.c_str()));

    EXPECT_EQ(fake::DebugOutput(), std::vector<std::string>{GetParam().message});
    std::vector<std::string> calls = GlCallNames();
    // Guards the index size() - 2 below; the shortest builds here, those that fail in
    // glCreateProgram, make exactly two calls.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], GetParam().lastCall);
    EXPECT_EQ(calls.back(), "glGetError");
    EXPECT_EQ(program.localToWorldLocation, 11);
    EXPECT_EQ(program.worldToViewLocation, 12);
    EXPECT_EQ(program.viewToScreenLocation, 13);
    // An error raised during the build has already been read by it, so none is left to be blamed
    // on a later call.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Whatever was created is kept in programId for Release.
    program.Release();
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
}

// Keeps the pointer and not the text, so log must outlive the linker set here; string literals do.
// The result and the log are independent, so a link can succeed with warnings.
void LinkWithLog(bool links, const char* log) {
    fake::SetProgramLinker([links, log](const std::vector<GLuint>&, std::string& linkLog) {
        linkLog = log;
        return links;
    });
}

// The number in ScriptCall is the call it strikes, counted from 1: glGetProgramiv is asked for the
// log length first and the link status second, so 2 reaches the status.
INSTANTIATE_TEST_SUITE_P(
    Steps, ShaderBuildFailureTest,
    ::testing::Values(
        BuildFailure{"CreateProgramRaises",
                     [] { fake::ScriptCall("glCreateProgram", 1, fake::RaisesGlError(GL_OUT_OF_MEMORY)); },
                     "glCreateProgram", "OpenGL failed to create a program: out of memory"},
        BuildFailure{"CreateProgramGivesZero",
                     [] { fake::ScriptCall("glCreateProgram", 1, fake::Returns(0)); },
                     "glCreateProgram", "OpenGL failed to create a program"},
        BuildFailure{"LinkRaises",
                     [] { fake::ScriptCall("glLinkProgram", 1, FailsWithGlError(GL_INVALID_OPERATION)); },
                     "glLinkProgram", "OpenGL failed to link the program: invalid operation"},
        BuildFailure{"LogLengthRaises",
                     [] { fake::ScriptCall("glGetProgramiv", 1, FailsWithGlError(GL_INVALID_ENUM)); },
                     "glGetProgramiv",
                     "OpenGL failed to get the length of the program link info: invalid enumerant"},
        BuildFailure{"LogCannotBeAllocated", [] { ReportUnservableLogLength(glGetProgramiv); },
                     "glGetProgramiv",
                     "Failed to allocate 1073741824 bytes for the link log of the program"},
        BuildFailure{"LogRaises",
                     [] {
                         // The link succeeds and has something to say, so the failure can come
                         // from fetching the log alone.
                         LinkWithLog(true, "warning: nothing to optimise\n");
                         fake::ScriptCall("glGetProgramInfoLog", 1, FailsWithGlError(GL_INVALID_VALUE));
                     },
                     "glGetProgramInfoLog", "OpenGL failed to get link info of the program: invalid value"},
        BuildFailure{"LinkStatusRaises",
                     [] { fake::ScriptCall("glGetProgramiv", 2, FailsWithGlError(GL_INVALID_ENUM)); },
                     "glGetProgramiv",
                     "OpenGL failed to find out if linking of the program succeeded: invalid enumerant"},
        BuildFailure{"DoesNotLink",
                     [] { LinkWithLog(false, "error: vertex output `colour' is not read\n"); },
                     "glGetProgramiv",
                     "The program failed to link:\nerror: vertex output `colour' is not read\n"}),
    [](const ::testing::TestParamInfo<BuildFailure>& param) { return param.param.name; });

// ---- The compile steps' failures, for both members ----

// How far a failed compile got in making a shader object.
enum class ShaderMade { None, NoName, Named };

// One row serves both shader types, so it holds two messages; made tells the test whether
// glCreateShader is reached and whether there is a shader to delete.
struct CompileFailure {
    const char* name;
    std::function<void()> inject;
    ShaderMade made;
    const char* vertexMessage;
    const char* fragmentMessage;
    bool attached = false;  // only a failed delete leaves a compiled, attached shader
    bool handleLeftOpen = false;  // a failed close leaves the file's handle to the system
};

void PrintTo(const CompileFailure& row, std::ostream* out) {
    *out << row.name;
}

// The fifteen failures are combined with the two shader types, which makes 30 tests.
class ShaderCompileFailureTest
    : public ShaderProgramTest,
      public ::testing::WithParamInterface<std::tuple<CompileFailure, GLenum>> {};

TEST_P(ShaderCompileFailureTest, WritesItsMessageAndCleansUp) {
    const CompileFailure& row = std::get<0>(GetParam());
    const GLenum type = std::get<1>(GetParam());
    const bool vertex = type == GL_VERTEX_SHADER;
    const std::string path = WriteFile("shader.glsl", vertex ? kVertexSource : kFragmentSource);
    ShaderProgram program{};
    // The program is made before the failure is injected, since a compile step attaches to a
    // program that exists and the injection is meant for that step.
    program.programId = glCreateProgram();
    row.inject();

    const bool result = vertex ? program.CompileAndAttachVertexShader(path.c_str())
                               : program.CompileAndAttachFragmentShader(path.c_str());

    // The member's result says whether the shader ended up attached, not whether an error was
    // reported: the row with the failed delete writes a message and still gives true.
    EXPECT_EQ(result, row.attached);
    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{vertex ? row.vertexMessage : row.fragmentMessage});
    if (row.made == ShaderMade::None) {
        EXPECT_EQ(fake::CountCalls("glCreateShader"), 0);
    } else {
        EXPECT_EQ(ArgumentOfEach("glCreateShader", 0), std::vector<std::string>{std::to_string(type)});
    }
    // A shader with a name is deleted exactly once, whether or not it was attached; without a name
    // there is nothing to delete, so the count is 0.
    EXPECT_EQ(fake::CountCalls("glDeleteShader"), row.made == ShaderMade::Named ? 1 : 0);
    EXPECT_EQ(fake::AttachedShaders(program.programId).size(), row.attached ? 1u : 0u);
    // A shader that was not attached is gone; an attached one goes with the program.
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Shader).size(), row.attached ? 1u : 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(fake::OpenFileHandles(), row.handleLeftOpen ? 1 : 0);
}

// As with LinkWithLog, log is kept by pointer and has to outlive the compiler; the shader type and
// source are ignored.
void CompileWithLog(bool compiles, const char* log) {
    fake::SetShaderCompiler([compiles, log](GLenum, const std::string&, std::string& compileLog) {
        compileLog = log;
        return compiles;
    });
}

// The rows follow the order of the compile step. The source is read and its file closed before
// glCreateShader, which is why the rows that fail there make no shader. The first glGetShaderiv
// asks for the log length and the second for the status.
const CompileFailure kCompileFailures[] = {
    {"CompilerUnavailable",
     [] { fake::SetShaderCompilerQuery(fake::ShaderCompilerQuery::Unavailable); },
     ShaderMade::None,
     "Compiling shaders at run-time isn't supported on this implementation (this should never "
     "happen)",
     "Compiling shaders at run-time isn't supported on this implementation (this should never "
     "happen)"},
    {"SourceUnreadable",
     [] { fake::ScriptCall("ReadFile", 1, fake::Fails(FALSE, fake::kErrorAccessDenied)); },
     ShaderMade::None, "Windows failed to read the contents of shader: Access is denied.\r\n",
     "Windows failed to read the contents of shader: Access is denied.\r\n"},
    {"SourceCloseFails",
     [] { fake::ScriptCall("CloseHandle", 1, fake::Fails(FALSE, fake::kErrorInvalidHandle)); },
     ShaderMade::None, "Windows failed to close the shader file handle: The handle is invalid.\r\n",
     "Windows failed to close the shader file handle: The handle is invalid.\r\n", false, true},
    {"CreateShaderRaises",
     [] { fake::ScriptCall("glCreateShader", 1, FailsWithGlError(GL_OUT_OF_MEMORY)); },
     ShaderMade::NoName, "OpenGL failed to get an unused vertex shader ID: out of memory",
     "OpenGL failed to get an unused fragment shader ID: out of memory"},
    {"CreateShaderGivesZero",
     [] { fake::ScriptCall("glCreateShader", 1, fake::Returns(0)); },
     ShaderMade::NoName, "OpenGL failed to get an unused vertex shader ID",
     "OpenGL failed to get an unused fragment shader ID"},
    {"ShaderSourceRaises",
     [] { fake::ScriptCall("glShaderSource", 1, FailsWithGlError(GL_INVALID_VALUE)); },
     ShaderMade::Named, "OpenGL failed to set the vertex shader source code: invalid value",
     "OpenGL failed to set the fragment shader source code: invalid value"},
    {"CompileRaises",
     [] { fake::ScriptCall("glCompileShader", 1, FailsWithGlError(GL_INVALID_OPERATION)); },
     ShaderMade::Named,
     "OpenGL failed to compile the vertex shader source code: invalid operation",
     "OpenGL failed to compile the fragment shader source code: invalid operation"},
    {"LogLengthRaises",
     [] { fake::ScriptCall("glGetShaderiv", 1, FailsWithGlError(GL_INVALID_ENUM)); },
     ShaderMade::Named,
     "OpenGL failed to get the length of the vertex shader compilation info: invalid enumerant",
     "OpenGL failed to get the length of the fragment shader compilation info: invalid enumerant"},
    {"LogCannotBeAllocated",
     [] { ReportUnservableLogLength(glGetShaderiv); },
     ShaderMade::Named,
     "Failed to allocate 1073741824 bytes for the compilation log of the vertex shader",
     "Failed to allocate 1073741824 bytes for the compilation log of the fragment shader"},
    {"LogRaises",
     [] {
         CompileWithLog(true, "0:4(1): warning: extension not supported\n");
         fake::ScriptCall("glGetShaderInfoLog", 1, FailsWithGlError(GL_INVALID_VALUE));
     },
     ShaderMade::Named,
     "OpenGL failed to get compilation info of the vertex shader source code: invalid value",
     "OpenGL failed to get compilation info of the fragment shader source code: invalid value"},
    {"CompileStatusRaises",
     [] { fake::ScriptCall("glGetShaderiv", 2, FailsWithGlError(GL_INVALID_ENUM)); },
     ShaderMade::Named,
     "OpenGL failed to find out if compilation of the vertex shader source code succeeded: "
     "invalid enumerant",
     "OpenGL failed to find out if compilation of the fragment shader source code succeeded: "
     "invalid enumerant"},
    {"DoesNotCompile",
     [] { CompileWithLog(false, "0:2(5): error: syntax error, unexpected '}'\n"); },
     ShaderMade::Named,
     "The vertex shader failed to compile:\n0:2(5): error: syntax error, unexpected '}'\n",
     "The fragment shader failed to compile:\n0:2(5): error: syntax error, unexpected '}'\n"},
    {"DoesNotCompileAndHasNoLog",
     [] { CompileWithLog(false, ""); },
     ShaderMade::Named, "The vertex shader failed to compile:\n",
     "The fragment shader failed to compile:\n"},
    {"AttachRaises",
     [] { fake::ScriptCall("glAttachShader", 1, FailsWithGlError(GL_INVALID_OPERATION)); },
     ShaderMade::Named,
     "OpenGL failed to attach the vertex shader to the program: invalid operation",
     "OpenGL failed to attach the fragment shader to the program: invalid operation"},
    {"DeleteRaises",
     [] { fake::ScriptCall("glDeleteShader", 1, fake::RaisesGlError(GL_INVALID_VALUE)); },
     ShaderMade::Named, "OpenGL failed to delete the vertex shader ID: invalid value",
     "OpenGL failed to delete the fragment shader ID: invalid value", true},
};

INSTANTIATE_TEST_SUITE_P(
    Steps, ShaderCompileFailureTest,
    ::testing::Combine(::testing::ValuesIn(kCompileFailures),
                       ::testing::Values(GLenum{GL_VERTEX_SHADER}, GLenum{GL_FRAGMENT_SHADER})),
    [](const ::testing::TestParamInfo<std::tuple<CompileFailure, GLenum>>& param) {
        // Failure name and shader type are joined, as in LogRaisesVertex, because googletest needs
        // a distinct name for each combination.
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == GL_VERTEX_SHADER ? "Vertex" : "Fragment");
    });

// A build that succeeds shows none of its logs, warnings or not; each log is asked for with the
// length the driver gave for it, which counts the closing NUL.
TEST_F(ShaderProgramTest, ASuccessfulBuildReadsItsLogsWholeAndShowsNone) {
    struct Row {
        const char* compileLog;
        const char* linkLog;
    };
    for (const Row& row : {Row{"0:3(7): warning: `unused' declared but not used\n",
                               "warning: vertex output `extra' is not read\n"},
                           Row{"", ""}}) {
        SCOPED_TRACE(row.compileLog);
        kelvo_test::ResetProcess();
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());
        CompileWithLog(true, row.compileLog);
        LinkWithLog(true, row.linkLog);
        const std::string vertexPath = WriteFile("shader.vert", kVertexSource);
        const std::string fragmentPath = WriteFile("shader.frag", kFragmentSource);
        ShaderProgram program{};

        // Build is called directly because its result reports success or failure, while Load gives
        // true for a failed link too.
        ASSERT_TRUE(program.Build(vertexPath.c_str(), fragmentPath.c_str()));

        EXPECT_TRUE(fake::DebugOutput().empty());
        EXPECT_TRUE(fake::IsProgramLinked(program.programId));
        EXPECT_EQ(fake::AttachedShaders(program.programId).size(), 2u);
        // An empty log has length 0 and others one more than their text: the 43 characters of the
        // link warning give 44.
        const auto length = [](const std::string& log) {
            return std::to_string(log.empty() ? 0 : log.size() + 1);
        };
        // The same length twice, since both shaders are compiled with the same log.
        EXPECT_EQ(ArgumentOfEach("glGetShaderInfoLog", 1),
                  (std::vector<std::string>{length(row.compileLog), length(row.compileLog)}));
        EXPECT_EQ(ArgumentOfEach("glGetProgramInfoLog", 1),
                  std::vector<std::string>{length(row.linkLog)});
    }
}

// A driver whose log queries break the rules: the whole buffer filled and no NUL, or nothing
// written at all; and a negative log length.
bool g_driverFillsTheLog = false;
bool g_driverGivesANegativeLength = false;
// What the buffer held when the driver got it, taken before anything is written there; 0 when the
// buffer has no bytes.
char g_firstByteHandedToTheDriver = 0;
glGetShaderivProc g_driverGetShaderiv = nullptr;

// Leaves the length it could report unwritten as well, so the caller cannot learn from it how much
// of the buffer is text. The first byte is read before the fill, or it would show the fill.
void APIENTRY LogWithoutNul(GLuint, GLsizei bufferSize, GLsizei*, GLchar* log) {
    g_firstByteHandedToTheDriver = bufferSize > 0 ? log[0] : 0;
    if (g_driverFillsTheLog) {
        std::memset(log, 'x', static_cast<size_t>(bufferSize));
    }
}

// The driver answers first, so the status query keeps its real result and just the length can turn
// negative.
void APIENTRY ShaderivWithNegativeLength(GLuint shader, GLenum name, GLint* value) {
    g_driverGetShaderiv(shader, name, value);
    if (name == GL_INFO_LOG_LENGTH && g_driverGivesANegativeLength) {
        *value = -1;
    }
}

TEST_F(ShaderProgramTest, ALogWithoutItsNulStillEndsInsideItsBuffer) {
    // 28 characters, so the driver gives a length of 29. Filled with 29 x and no NUL, the log
    // still has to come out as 28 of them, the last byte being the NUL's place.
    const std::string reported = "0:1(1): error: syntax error\n";
    struct Row {
        bool fills;
        bool negativeLength;  // counts as 0: an empty log, not a failed allocation
        std::string log;
    };
    // The second row leaves the buffer unwritten and the third gives a length of -1: both have to
    // end in an empty log.
    for (const Row& row : {Row{true, false, std::string(reported.size(), 'x')},
                           Row{false, false, ""}, Row{true, true, ""}}) {
        SCOPED_TRACE(::testing::Message() << row.fills << row.negativeLength);
        kelvo_test::ResetProcess();
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());
        CompileWithLog(false, reported.c_str());
        g_driverFillsTheLog = row.fills;
        g_driverGivesANegativeLength = row.negativeLength;
        // A value other than NUL, so the later check cannot pass unless the driver was really
        // called.
        g_firstByteHandedToTheDriver = 'x';
        glGetShaderInfoLog = LogWithoutNul;
        // Saved before the replacement goes in; the other way round the replacement would call
        // itself.
        g_driverGetShaderiv = glGetShaderiv;
        glGetShaderiv = ShaderivWithNegativeLength;
        const std::string path = WriteFile("a.vert", kVertexSource);
        ShaderProgram program{};
        program.programId = glCreateProgram();

        EXPECT_FALSE(program.CompileAndAttachVertexShader(path.c_str()));

        EXPECT_EQ(fake::DebugOutput(),
                  std::vector<std::string>{"The vertex shader failed to compile:\n" + row.log});
        if (!row.fills) {
            // The buffer is an empty string before the driver sees it, whatever the allocator
            // left there.
            EXPECT_EQ(g_firstByteHandedToTheDriver, '\0');
        }
        // Put back so that a later save picks up the driver's function and not the replacement.
        glGetShaderiv = g_driverGetShaderiv;
    }
}

TEST_F(ShaderProgramTest, AnImplementationThatDoesNotKnowTheCompilerQueryStillCompiles) {
    // The query raises an error instead of answering. A plain no stops the compile, as in the
    // CompilerUnavailable row, but an error must not.
    fake::SetShaderCompilerQuery(fake::ShaderCompilerQuery::Unknown);
    const std::string path = WriteProgram(std::string(1, '\x07'));
    ShaderProgram program{};

    ASSERT_TRUE(program.Load(path.c_str()));

    // The query's error is read at once, so it is never blamed on glCreateShader.
    EXPECT_TRUE(fake::DebugOutput().empty());
    EXPECT_TRUE(fake::IsProgramLinked(program.programId));
    EXPECT_EQ(fake::AttachedShaders(program.programId).size(), 2u);
}

// ---- Bind ----

struct RenderStates {
    const char* name;
    // The value 1 is blending, 2 depth testing and 4 depth writing, so 7 is the three together;
    // the higher bits mean nothing.
    char byte;
    std::vector<std::string> calls;  // after glUseProgram
    bool blending;
    bool depthTesting;
    GLboolean depthWriting;
};

void PrintTo(const RenderStates& row, std::ostream* out) {
    *out << row.name;
}

class ShaderBindTest : public ShaderProgramTest, public ::testing::WithParamInterface<RenderStates> {};

TEST_P(ShaderBindTest, UsesTheProgramAndAppliesTheFilesRenderStates) {
    const RenderStates& row = GetParam();
    // Bytes after the render-state byte are ignored.
    const std::string path = WriteProgram(std::string(1, row.byte) + "\x07\x07");
    ShaderProgram program{};
    ASSERT_TRUE(program.Load(path.c_str()));
    // Start from the opposite states, so each one must be set.
    row.blending ? glDisable(GL_BLEND) : glEnable(GL_BLEND);
    row.depthTesting ? glDisable(GL_DEPTH_TEST) : glEnable(GL_DEPTH_TEST);
    // With depth testing on, Bind changes this to GL_LEQUAL; with it off the function has to stay
    // GL_LESS, which shows that Bind left it alone.
    glDepthFunc(GL_LESS);
    glDepthMask(row.depthWriting ? GL_FALSE : GL_TRUE);
    // The calls just made to prepare the states must not be in the list compared below.
    fake::ClearCalls();

    program.Bind();

    // The whole list is compared in order, so an extra call fails the test as much as a missing
    // one.
    std::vector<std::string> expected = {"glUseProgram(" + std::to_string(program.programId) + ")"};
    expected.insert(expected.end(), row.calls.begin(), row.calls.end());
    EXPECT_EQ(AllCallTexts(), expected);
    EXPECT_EQ(fake::CurrentProgram(), program.programId);
    EXPECT_EQ(fake::IsGlEnabled(GL_BLEND), row.blending);
    EXPECT_EQ(fake::IsGlEnabled(GL_DEPTH_TEST), row.depthTesting);
    EXPECT_EQ(fake::GlDepthFunc(), static_cast<GLenum>(row.depthTesting ? GL_LEQUAL : GL_LESS));
    EXPECT_EQ(fake::GlDepthMask(), row.depthWriting);
}

// The expected arguments are in decimal: 3042 is GL_BLEND, 2929 GL_DEPTH_TEST and 515 GL_LEQUAL.
// The blend and depth functions are sent just when their state is switched on, while the depth
// mask is sent in each row. F8 sets the five high bits and none of the three in use, so it behaves
// as 0.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ShaderBindTest,
    ::testing::Values(
        RenderStates{"AllThree", '\x07',
                     {"glEnable(3042)", "glBlendFunc(770, 771)", "glEnable(2929)",
                      "glDepthFunc(515)", "glDepthMask(1)"},
                     true, true, GL_TRUE},
        RenderStates{"None", '\x00', {"glDisable(3042)", "glDisable(2929)", "glDepthMask(0)"},
                     false, false, GL_FALSE},
        RenderStates{"OnlyMeaninglessBits", '\xF8',
                     {"glDisable(3042)", "glDisable(2929)", "glDepthMask(0)"}, false, false,
                     GL_FALSE},
        RenderStates{"OnlyBlending", '\x01',
                     {"glEnable(3042)", "glBlendFunc(770, 771)", "glDisable(2929)",
                      "glDepthMask(0)"},
                     true, false, GL_FALSE},
        RenderStates{"DepthWritingWithoutTesting", '\x04',
                     {"glDisable(3042)", "glDisable(2929)", "glDepthMask(1)"}, false, false,
                     GL_TRUE}),
    [](const ::testing::TestParamInfo<RenderStates>& param) { return param.param.name; });

// ---- Release ----

TEST_F(ShaderProgramTest, ReleaseWithoutAProgramCallsNothing) {
    // A programId of 0 means no program, so Release has nothing to delete and no error to read.
    ShaderProgram program{};

    program.Release();

    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(ShaderProgramTest, ReleaseDeletesTheProgramOnceAndItsShadersGoWithIt) {
    const std::string path = WriteProgram(std::string(1, '\x07'));
    ShaderProgram program{};
    ASSERT_TRUE(program.Load(path.c_str()));
    // Kept beforehand, because Release sets programId to 0.
    const GLuint id = program.programId;
    fake::ClearCalls();

    program.Release();
    // Finds programId at 0 and makes no second delete; a repeated one could hit a new program
    // given the same name.
    program.Release();

    EXPECT_EQ(fake::CallTextsOf({"glDeleteProgram"}),
              std::vector<std::string>{"glDeleteProgram(" + std::to_string(id) + ")"});
    EXPECT_EQ(program.programId, 0u);
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(ShaderProgramTest, AFailedDeleteIsReportedAndTheNameDroppedAnyway) {
    ShaderProgram program{};
    program.programId = glCreateProgram();
    // Strikes the first delete. The program then stays alive in the double, so the test does not
    // count the live objects; what it fixes is that the name is dropped and a second Release does
    // not try again.
    fake::ScriptCall("glDeleteProgram", 1, FailsWithGlError(GL_INVALID_VALUE));

    program.Release();
    program.Release();

    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{"OpenGL failed to delete the program: invalid value"});
    EXPECT_EQ(program.programId, 0u);
    EXPECT_EQ(fake::CountCalls("glDeleteProgram"), 1);
}

}  // namespace
