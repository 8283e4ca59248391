// The entry-point loader: the load order, the answers that count as failures, the fallback to
// the system's OpenGL library, and what a failed load leaves in the table.
#include "graphics/gl_entry_points.h"

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

// The expected order, compared with the lookups the loader makes and used to index Table():
// kLoadOrder[i] has to name the pointer in table[i], so this list and KELVO_GL_FUNCTIONS must
// change together. The order isn't quite alphabetical, as glDeleteVertexArrays comes before
// glDeleteShader. The failure test relies on glCreateProgram at index 6, with six names before it.
const std::vector<std::string> kLoadOrder = {
    "glActiveTexture",      "glAttachShader",       "glBindBuffer",
    "glBindVertexArray",    "glBufferData",         "glCompileShader",
    "glCreateProgram",      "glCreateShader",       "glDeleteBuffers",
    "glDeleteProgram",      "glDeleteVertexArrays", "glDeleteShader",
    "glEnableVertexAttribArray", "glGenBuffers",    "glGenVertexArrays",
    "glGetProgramInfoLog",  "glGetProgramiv",       "glGetShaderInfoLog",
    "glGetShaderiv",        "glGetUniformLocation", "glLinkProgram",
    "glShaderSource",       "glUniform1fv",         "glUniform2fv",
    "glUniform3fv",         "glUniform4fv",         "glUniformMatrix4fv",
    "glUseProgram",         "glVertexAttribPointer"};

// Function pointers of any type, compared as addresses.
template <typename Function>
PROC AsProc(Function function) {
    // The step through void (*)() gives every signature one common type first; GCC's
    // cast-function-type warning accepts that type as a match for any other.
    return reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(function));
}

// The table as addresses, in load order.
std::vector<PROC> Table() {
    std::vector<PROC> table;
// KELVO_GL_FUNCTIONS expands this once per function, so the vector's order is the macro list's
// own. Only the name is used here, and it reads the pointer's value at this moment; a vector taken
// before a load doesn't follow later changes.
#define KELVO_READ_POINTER(result, name, parameters, arguments) \
    table.push_back(AsProc(name));
    KELVO_GL_FUNCTIONS(KELVO_READ_POINTER)
#undef KELVO_READ_POINTER
    return table;
}

PROC Sentinel() {
    // Any value works that is neither null nor a real function's address: an entry the loader set
    // to null can then be told from one it never touched.
    return reinterpret_cast<PROC>(static_cast<intptr_t>(0x5E11));
}

void FillTableWithSentinels() {
// name##Proc pastes the pointer's type together, so glUseProgram is cast to glUseProgramProc.
// Until a load replaces it, an entry filled this way must not be called.
#define KELVO_SET_SENTINEL(result, name, parameters, arguments) \
    name = reinterpret_cast<name##Proc>(reinterpret_cast<void (*)()>(Sentinel()));
    KELVO_GL_FUNCTIONS(KELVO_SET_SENTINEL)
#undef KELVO_SET_SENTINEL
}

class LoaderTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without a
        // window and a current context.
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        g_renderContext.window = g_mainWindow;
        ASSERT_TRUE(CreateRenderContext());
        // Forgets the calls made during setup, so the counts and name lists in the tests cover
        // only what each test does.
        fake::ClearCalls();
    }
};

std::vector<std::string> LookedUpNames() {
    std::vector<std::string> names;
    for (const fake::Call& call : fake::Calls()) {
        if (call.function == "wglGetProcAddress") {
            // The log keeps a string argument with its quotes. Taking size - 2 characters from
            // index 1 drops both: the 14 characters logged for glUseProgram become the 12 of its
            // name.
            names.push_back(call.args[0].substr(1, call.args[0].size() - 2));
        }
    }
    return names;
}

TEST_F(LoaderTest, LoadsAll29InTheirOrderAndLeavesTheMessageAlone) {
    std::string errorMessage = "untouched";

    ASSERT_TRUE(LoadOpenGlExtensions(&errorMessage));

    EXPECT_EQ(errorMessage, "untouched");
    EXPECT_EQ(LookedUpNames(), kLoadOrder);
    const std::vector<PROC> table = Table();
    for (size_t i = 0; i < kLoadOrder.size(); ++i) {
        EXPECT_EQ(table[i], fake::GlFunctionAddress(kLoadOrder[i])) << kLoadOrder[i];
    }
    EXPECT_EQ(fake::CountCalls("LoadLibraryA"), 0);

    // Calls through the table reach the driver.
    const GLuint program = glCreateProgram();
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Program), std::set<GLuint>{program});
}

TEST_F(LoaderTest, WithoutACurrentContextNothingIsLookedUpOrChanged) {
    // Releases the current context, which is what the loader must notice before its first lookup.
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    FillTableWithSentinels();
    fake::ClearCalls();

    std::string errorMessage = "old text";
    // The null message comes first: this early failure must also cope with having nowhere to write
    // its text.
    EXPECT_FALSE(LoadOpenGlExtensions(nullptr));
    EXPECT_FALSE(LoadOpenGlExtensions(&errorMessage));

    EXPECT_EQ(errorMessage, "OpenGL extensions can't be loaded without a current OpenGL context");
    EXPECT_EQ(fake::CountCalls("wglGetProcAddress"), 0);
    EXPECT_EQ(Table(), std::vector<PROC>(29, Sentinel()));
}

struct BadAnswer {
    intptr_t answer;
    const char* expectedMessage;
};

// GoogleTest finds this by argument-dependent lookup and prints the answer for a failing row
// instead of the struct's raw bytes.
void PrintTo(const BadAnswer& row, std::ostream* out) {
    *out << row.answer;
}

class BadAnswerTest : public LoaderTest, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(BadAnswerTest, CountsAsAFailureAndOnlyNullCarriesTheSystemText) {
    // Every row scripts the same error code, so the system text missing for 1, 2, 3 and -1 comes
    // from the loader's choice and not from a missing error.
    fake::ScriptProcAddress("glCreateProgram", GetParam().answer, fake::kErrorProcNotFound);
    FillTableWithSentinels();
    std::string errorMessage = "old text";

    EXPECT_FALSE(LoadOpenGlExtensions(&errorMessage));

    EXPECT_EQ(errorMessage, GetParam().expectedMessage);
    // Functions 1 to 6 were loaded, 7 is null and 8 to 29 were not looked up.
    const std::vector<PROC> table = Table();
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(table[i], fake::GlFunctionAddress(kLoadOrder[i])) << kLoadOrder[i];
    }
    // The entry is null for the answers 1, 2, 3 and -1 as well: a bad answer itself never reaches
    // the table.
    EXPECT_EQ(table[6], nullptr);
    for (size_t i = 7; i < 29; ++i) {
        EXPECT_EQ(table[i], Sentinel()) << kLoadOrder[i];
    }
    EXPECT_EQ(LookedUpNames(), std::vector<std::string>(kLoadOrder.begin(), kLoadOrder.begin() + 7));
    // The fallback was asked once, and its reference given back.
    EXPECT_EQ(fake::CallTextsOf({"LoadLibraryA"}),
              (std::vector<std::string>{"LoadLibraryA(\"Opengl32.dll\")"}));
    EXPECT_EQ(fake::CountCalls("FreeLibrary"), 1);
    EXPECT_EQ(fake::LibraryReferences(), 0);
    EXPECT_TRUE(fake::DebugOutput().empty());  // the loader writes nothing itself
}

INSTANTIATE_TEST_SUITE_P(
    ZeroOneTwoThreeAndAllBits, BadAnswerTest,
    ::testing::Values(
        BadAnswer{0,
                  "Windows failed to find the address of the OpenGL function \"glCreateProgram\": "
                  "The specified procedure could not be found.\r\n"},
        BadAnswer{1, "Windows failed to find the address of the OpenGL function \"glCreateProgram\""},
        BadAnswer{2, "Windows failed to find the address of the OpenGL function \"glCreateProgram\""},
        BadAnswer{3, "Windows failed to find the address of the OpenGL function \"glCreateProgram\""},
        BadAnswer{-1,
                  "Windows failed to find the address of the OpenGL function \"glCreateProgram\""}),
    [](const ::testing::TestParamInfo<BadAnswer>& param) {
        // A test name may hold only letters, digits and underscores, so -1 can't be written as a
        // number.
        return param.param.answer < 0 ? std::string("AllBits") : std::to_string(param.param.answer);
    });

// Only the few small values and all bits set are bogus: a 32-bit process that can use more than
// 2 GB gets function addresses with the top bit set, negative as intptr_t.
TEST_F(LoaderTest, AnAddressInTheUpperHalfIsARealAnswer) {
    // In 64 bits the sign extends, giving 0xFFFFFFFF80001000. Either way it is negative but not
    // -1, so a check for "less than 4" would wrongly refuse it.
    const intptr_t upperHalf = -0x7FFFF000;  // 0x80001000 in 32 bits
    fake::ScriptProcAddress("glCreateProgram", upperHalf);
    std::string errorMessage = "untouched";

    EXPECT_TRUE(LoadOpenGlExtensions(&errorMessage));

    EXPECT_EQ(errorMessage, "untouched");
    EXPECT_EQ(Table()[6], reinterpret_cast<PROC>(upperHalf));
    EXPECT_EQ(fake::CountCalls("LoadLibraryA"), 0);
}

// The driver finds no OpenGL 1.1 function; the system library exports those, and only those.
TEST_F(LoaderTest, TheSystemLibraryStandsInForOpenGl11FunctionsOnly) {
    SetLastError(fake::kErrorSuccess);
    std::string errorMessage = "untouched";

    EXPECT_EQ(GetGlFunctionAddress("glDrawElements", &errorMessage), AsProc(&glDrawElements));

    EXPECT_EQ(errorMessage, "untouched");
    // The library is released before its answer is used.
    EXPECT_EQ(fake::CallTextsOf({"wglGetProcAddress", "LoadLibraryA", "GetProcAddress",
                                 "FreeLibrary"}),
              (std::vector<std::string>{"wglGetProcAddress(\"glDrawElements\")",
                                        "LoadLibraryA(\"Opengl32.dll\")",
                                        "GetProcAddress(" + fake::FindCall("FreeLibrary")->args[0] +
                                            ", \"glDrawElements\")",
                                        "FreeLibrary(" + fake::FindCall("FreeLibrary")->args[0] +
                                            ")"}));
    EXPECT_EQ(fake::LibraryReferences(), 0);

    // A run-time function that the driver answers badly is not in the library.
    fake::ScriptProcAddress("glBindBuffer", 2);
    EXPECT_FALSE(LoadOpenGlExtensions(&errorMessage));
    EXPECT_EQ(errorMessage,
              "Windows failed to find the address of the OpenGL function \"glBindBuffer\"");
    // The log still holds the lookup of glDrawElements, so this one is the second GetProcAddress
    // call. Its first argument is the library, its second the quoted name.
    EXPECT_EQ(fake::FindCall("GetProcAddress", 2)->args[1], "\"glBindBuffer\"");
    EXPECT_EQ(fake::LibraryReferences(), 0);
}

TEST_F(LoaderTest, ALibraryThatWontLoadStillGivesTheLookupsOwnText) {
    fake::ScriptProcAddress("glActiveTexture", 0, fake::kErrorInvalidHandle);
    // The two failures carry different codes, so the message shows which one was read.
    fake::ScriptCall("LoadLibraryA", 1, fake::Fails(0, fake::kErrorModNotFound));
    std::string errorMessage;

    EXPECT_EQ(GetGlFunctionAddress("glActiveTexture", &errorMessage), nullptr);

    // The system text is the one read right after the lookup, not the library's.
    EXPECT_EQ(errorMessage,
              "Windows failed to find the address of the OpenGL function \"glActiveTexture\": "
              "The handle is invalid.\r\n");
    // Without a library handle there is nothing to search and nothing to release.
    EXPECT_EQ(fake::CountCalls("GetProcAddress"), 0);
    EXPECT_EQ(fake::CountCalls("FreeLibrary"), 0);
}

TEST_F(LoaderTest, ANullMessageGivesTheSameResultsWithoutText) {
    EXPECT_EQ(GetGlFunctionAddress("glUseProgram", nullptr), fake::GlFunctionAddress("glUseProgram"));
    fake::ScriptProcAddress("glUseProgram", 0);
    EXPECT_EQ(GetGlFunctionAddress("glUseProgram", nullptr), nullptr);
    EXPECT_FALSE(LoadOpenGlExtensions(nullptr));
    // glUseProgram is 28th of the 29, so the load got through 27 functions before this one failed
    // and became null.
    EXPECT_EQ(glUseProgram, nullptr);
    EXPECT_EQ(fake::OutstandingLocalAllocations(), 0);
}

}  // namespace
