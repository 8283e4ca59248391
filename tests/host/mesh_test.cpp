// Meshes: what a good file puts on the GPU and how it is drawn, each upload step's failure and
// the clean-up after it, release, and the files that are refused before any OpenGL call.
#include "graphics/mesh.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

// A failed OpenGL call changes nothing and leaves an error to be read, as a driver's does.
fake::Outcome FailsWithInvalidOperation() {
    // The error stays pending for the next glGetError, which is how the code under test learns of
    // the failure.
    fake::Outcome outcome = fake::RaisesGlError(GL_INVALID_OPERATION);
    // The outcome is otherwise used as the double builds it; only the returned value is forced to
    // zero.
    outcome.result = 0;
    return outcome;
}

// Expected messages are a sentence ending in a colon and a space, followed by this text.
const char* const kInvalidOperation = "invalid operation";  // the double's GLU text

// Writes the low byte first whatever the host's own byte order: 0x0FFFFFFF becomes FF FF FF 0F.
// The file's two counts and its indices all go through here.
void AppendWord(std::vector<unsigned char>& bytes, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>(word >> shift));
    }
}

// Builds the short hand-made files of the refused cases: Words({0, 9}) is eight bytes, a vertex
// count of 0 and an index count of 9 with no index behind it.
std::vector<unsigned char> Words(std::initializer_list<uint32_t> words) {
    std::vector<unsigned char> bytes;
    for (uint32_t word : words) {
        AppendWord(bytes, word);
    }
    return bytes;
}

// Lets a file be written as a sum of its parts. The left side is taken by value, so the caller's
// vector isn't changed. Both operands are standard types, so the operator is found only because
// its users stand in the same unnamed namespace.
std::vector<unsigned char> operator+(std::vector<unsigned char> bytes,
                                     const std::vector<unsigned char>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// Filler for vertices or indices whose values don't matter to a case, often one byte less than
// needed.
std::vector<unsigned char> Zeros(size_t count) {
    return std::vector<unsigned char>(count, 0);
}

// The bytes of a mesh file: vertex count, vertices, index count, indices, then anything extra.
std::vector<unsigned char> MeshBytes(const std::vector<Vertex>& vertices,
                                     const std::vector<uint32_t>& indices,
                                     const std::vector<unsigned char>& trailing = {}) {
    // The counts are taken from the vectors, so this can build only files whose counts are true;
    // files that lie about their length are put together from Words and Zeros instead.
    std::vector<unsigned char> bytes;
    AppendWord(bytes, static_cast<uint32_t>(vertices.size()));
    const auto* vertexBytes = reinterpret_cast<const unsigned char*>(vertices.data());
    // Vertices are copied as they lie in memory, which makes the file layout the same as that of
    // Vertex: three floats and four colour bytes, 16 bytes in all. Three vertices and three
    // indices give 4 + 48 + 4 + 12 = 68 bytes. With no vertices the range is empty and nothing is
    // added.
    bytes.insert(bytes.end(), vertexBytes, vertexBytes + sizeof(Vertex) * vertices.size());
    AppendWord(bytes, static_cast<uint32_t>(indices.size()));
    for (uint32_t index : indices) {
        AppendWord(bytes, index);
    }
    return bytes + trailing;
}

// The corners differ in colour, and the last one in depth and alpha too, so the bytes of one can't
// pass for those of another.
const std::vector<Vertex> kTriangle = {
    {-1.0f, -1.0f, 0.0f, 255, 0, 0, 255},
    {1.0f, -1.0f, 0.0f, 0, 255, 0, 255},
    {0.0f, 1.0f, 0.5f, 0, 0, 255, 128},
};

// How the double records a pointer argument.
std::string PointerText(const void* pointer) {
    // Room for "0x", sixteen hexadecimal digits and the terminator, 19 characters on a 64-bit
    // host. Use it for non-null pointers only: the double writes a null one as "null", where this
    // would give a number.
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

// The double keeps call arguments as text, so a number must become decimal text before it can be
// compared with one.
std::string Number(uint64_t value) {
    return std::to_string(value);
}

// The OpenGL calls of an upload and its clean-up, without the error queries.
std::vector<std::string> UploadCallNames() {
    // glDeleteVertexArrays is in the list although no load is expected to call it: if a failed
    // load did delete its vertex array, the extra name would break the comparison.
    return fake::CallNamesOf({"glGenVertexArrays", "glBindVertexArray", "glGenBuffers",
                              "glBindBuffer", "glBufferData", "glVertexAttribPointer",
                              "glEnableVertexAttribArray", "glDeleteBuffers",
                              "glDeleteVertexArrays"});
}

// The set-up calls in order, without the unbinding and deletions that follow them.
// StepFailure::step counts from 1 into this list, so the first n entries are the calls made when
// step n fails. Adding or moving a step here means renumbering the rows of that table.
const std::vector<std::string> kUploadSteps = {
    "glGenVertexArrays",         "glBindVertexArray",     "glGenBuffers",
    "glBindBuffer",              "glBufferData",          "glVertexAttribPointer",
    "glEnableVertexAttribArray", "glVertexAttribPointer", "glEnableVertexAttribArray",
    "glGenBuffers",              "glBindBuffer",          "glBufferData"};

class MeshTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        // A failed assertion here ends SetUp; the test body is then skipped, but TearDown still
        // runs.
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kelvo-mesh-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Bringing the device up makes calls of its own. They are dropped here so that a test's
        // call list starts with what the test itself does.
        fake::ClearCalls();
    }
    void TearDown() override {
        // Still empty when SetUp stopped before the folder was made.
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
        KelvoTest::TearDown();
    }

    // Only puts the name together. The missing-file case relies on this creating nothing.
    std::string PathOf(const char* name) const { return folder_ + "/" + name; }

    // The stream is closed as the function returns, so the bytes are on disk before the caller
    // hands the path to Load. Binary mode keeps them unchanged.
    std::string WriteMeshFile(const char* name, const std::vector<unsigned char>& bytes) const {
        const std::string path = PathOf(name);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Loads a three-vertex, three-index mesh, as most failure tests need.
    bool LoadTriangle() {
        // The path is a temporary string, which lives until the whole expression ends, so the
        // pointer from c_str() is good for the length of the call.
        return mesh_.Load(WriteMeshFile("triangle.mesh", MeshBytes(kTriangle, {0, 1, 2})).c_str());
    }

    std::string folder_;
    // Googletest makes a new fixture object for each test, so neither this mesh nor the folder is
    // carried over to the next one.
    Mesh mesh_{};
};

TEST_F(MeshTest, LoadUploadsTheFileInPlaceAndKeepsOnlyTheVertexArray) {
    const std::vector<Vertex> square = {kTriangle[0], kTriangle[1], kTriangle[2],
                                        {-1.0f, 1.0f, 0.0f, 9, 8, 7, 6}};
    // 4 + 64 + 4 + 24 = 96 bytes: two counts, four vertices of 16 bytes and six indices of 4.
    const std::vector<unsigned char> bytes = MeshBytes(square, {0, 1, 2, 2, 3, 0});

    ASSERT_TRUE(mesh_.Load(WriteMeshFile("square.mesh", bytes).c_str()));

    // The mesh has to keep the whole file, counts included, because its two views point into these
    // bytes.
    EXPECT_EQ(mesh_.fileBytes, bytes);
    EXPECT_EQ(mesh_.vertexCount, 4u);
    EXPECT_EQ(mesh_.indexCount, 6u);
    // The vertices start right after the 4-byte count, and no copy is made of them.
    EXPECT_EQ(static_cast<const void*>(mesh_.vertices), mesh_.fileBytes.data() + 4);
    // Byte 72: past the vertex count, the 64 bytes of vertices and the index count.
    EXPECT_EQ(static_cast<const void*>(mesh_.indices), mesh_.fileBytes.data() + 4 + 64 + 4);

    // Every call is followed by exactly one error query, and nothing else is called.
    std::vector<std::string> expectedNames;
    // Fifteen calls: the twelve set-up steps, the unbinding and two buffer deletions. With the
    // queries the list has thirty names.
    for (const char* name :
         {"glGenVertexArrays", "glBindVertexArray", "glGenBuffers", "glBindBuffer", "glBufferData",
          "glVertexAttribPointer", "glEnableVertexAttribArray", "glVertexAttribPointer",
          "glEnableVertexAttribArray", "glGenBuffers", "glBindBuffer", "glBufferData",
          "glBindVertexArray", "glDeleteBuffers", "glDeleteBuffers"}) {
        expectedNames.push_back(name);
        expectedNames.push_back("glGetError");
    }
    EXPECT_EQ(fake::CallNames(), expectedNames);

    // The vertex array's name is read from the mesh, not assumed. In the texts below, attribute 0
    // is three floats from offset 0, which the double writes as null; attribute 1 is four
    // normalized bytes from offset 0xc, past 3 x 4 bytes of position. Both step 16 bytes, the size
    // of one vertex.
    const std::string vertexArray = Number(mesh_.vertexArrayId);
    const std::string arrayBuffer = Number(GL_ARRAY_BUFFER);
    const std::string elementBuffer = Number(GL_ELEMENT_ARRAY_BUFFER);
    const std::string staticDraw = Number(GL_STATIC_DRAW);
    // The double numbers buffers from 1: the vertex buffer is 1, the index buffer 2.
    EXPECT_EQ(fake::CallTextsOf({"glBindVertexArray", "glBindBuffer", "glBufferData",
                                 "glVertexAttribPointer", "glEnableVertexAttribArray"}),
              (std::vector<std::string>{
                  "glBindVertexArray(" + vertexArray + ")",
                  "glBindBuffer(" + arrayBuffer + ", 1)",
                  "glBufferData(" + arrayBuffer + ", 64, " + PointerText(mesh_.vertices) + ", " +
                      staticDraw + ")",
                  "glVertexAttribPointer(0, 3, " + Number(GL_FLOAT) + ", 0, 16, null)",
                  "glEnableVertexAttribArray(0)",
                  "glVertexAttribPointer(1, 4, " + Number(GL_UNSIGNED_BYTE) + ", 1, 16, 0xc)",
                  "glEnableVertexAttribArray(1)",
                  "glBindBuffer(" + elementBuffer + ", 2)",
                  "glBufferData(" + elementBuffer + ", 24, " + PointerText(mesh_.indices) + ", " +
                      staticDraw + ")",
                  "glBindVertexArray(0)"}));
    for (const char* oneName : {"glGenVertexArrays", "glGenBuffers", "glDeleteBuffers"}) {
        // FindCall counts from 1. The first argument is how many names to make or delete, so this
        // proves they are handled one at a time.
        for (int nth = 1; nth <= fake::CountCalls(oneName); ++nth) {
            EXPECT_EQ(fake::FindCall(oneName, nth)->args[0], "1") << oneName << " #" << nth;
        }
    }

    // One object outlives the load, and the mesh holds its name.
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::VertexArray),
              std::set<GLuint>{mesh_.vertexArrayId});
    EXPECT_TRUE(fake::LiveGlObjects(fake::GlObjectKind::Buffer).empty());
    // The names went only after the array was unbound, so it still holds both buffers.
    EXPECT_EQ(fake::BoundVertexArray(), 0u);
    EXPECT_EQ(fake::ElementBufferOf(mesh_.vertexArrayId), 2u);
    // Attribute number to buffer name: both attributes read from buffer 1, the vertex buffer.
    EXPECT_EQ(fake::EnabledAttributesOf(mesh_.vertexArrayId),
              (std::map<GLuint, GLuint>{{0, 1}, {1, 1}}));
    EXPECT_TRUE(fake::DebugOutput().empty());
}

struct DrawCase {
    const char* name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<unsigned char> trailing;
    // The index count rounded down to a multiple of three, so seven indices draw six.
    int drawnIndices;
};

// Googletest finds this by the row's type and prints the name in failure messages in place of the
// row's raw bytes.
void PrintTo(const DrawCase& row, std::ostream* out) {
    *out << row.name;
}

class MeshDrawTest : public MeshTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(MeshDrawTest, UploadsEveryIndexAndDrawsOnlyWholeTriangles) {
    const DrawCase& row = GetParam();
    const std::vector<unsigned char> bytes = MeshBytes(row.vertices, row.indices, row.trailing);

    ASSERT_TRUE(mesh_.Load(WriteMeshFile("drawn.mesh", bytes).c_str()));
    // The upload isn't rounded as the draw is: seven indices send 28 bytes to the GPU though only
    // six are drawn. Bytes after the indices don't count towards either size.
    EXPECT_EQ(fake::FindCall("glBufferData", 1)->args[1], Number(16 * row.vertices.size()));
    EXPECT_EQ(fake::FindCall("glBufferData", 2)->args[1], Number(4 * row.indices.size()));

    // Without this the upload's calls would be in the list that is compared below.
    fake::ClearCalls();
    mesh_.Draw();

    // No error query: a draw is exactly these two calls.
    std::vector<std::string> texts;
    for (const fake::Call& call : fake::Calls()) {
        texts.push_back(call.Text());
    }
    // The final null is an offset, not a missing pointer: drawing starts at the first index of the
    // element buffer that the vertex array holds.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "glBindVertexArray(" + Number(mesh_.vertexArrayId) + ")",
                         "glDrawElements(" + Number(GL_TRIANGLES) + ", " +
                             Number(static_cast<uint64_t>(row.drawnIndices)) + ", " +
                             Number(GL_UNSIGNED_INT) + ", null)"}));
    EXPECT_TRUE(fake::DebugOutput().empty());
}

// The first row is the smallest file that loads, eight bytes holding two zero counts. It still
// uploads two buffers of size 0 and still makes the draw call, with a count of 0.
INSTANTIATE_TEST_SUITE_P(
    Counts, MeshDrawTest,
    ::testing::Values(DrawCase{"OnlyTwoZeroCounts", {}, {}, {}, 0},
                      DrawCase{"SevenIndices", kTriangle, {0, 1, 2, 2, 1, 0, 1}, {}, 6},
                      // The extra bytes would be a bad index if they were read as one.
                      DrawCase{"BytesAfterTheIndices", kTriangle, {0, 1, 2}, Words({99, 7}), 3}),
    [](const ::testing::TestParamInfo<DrawCase>& param) { return std::string(param.param.name); });

// One row per entry of kUploadSteps. The step number and the pair of function and nth must name
// the same call: step 10 is the second glGenBuffers.
struct StepFailure {
    int step;
    const char* function;
    int nth;
    const char* sentence;
    int buffersDeleted;  // by the clean-up
};

void PrintTo(const StepFailure& row, std::ostream* out) {
    *out << "step " << row.step;
}

class MeshUploadStepTest : public MeshTest, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(MeshUploadStepTest, StopsTheSetUpAndCleansUpWhatWasMade) {
    const StepFailure& row = GetParam();
    // Scripted before the load, since the call to fail is made inside it.
    fake::ScriptCall(row.function, row.nth, FailsWithInvalidOperation());

    EXPECT_FALSE(LoadTriangle());

    // Exactly one message: the clean-up that follows succeeds and adds none.
    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{std::string(row.sentence) + kInvalidOperation});
    // The steps up to the failing one ran, then the clean-up: unbind (when there is a vertex
    // array) and one deletion per buffer name made.
    std::vector<std::string> expectedCalls(kUploadSteps.begin(), kUploadSteps.begin() + row.step);
    // A failure in step 1 leaves no vertex array, so there is nothing to unbind. Step 4 shows the
    // full form: four set-up calls, the unbinding and one buffer deletion, six in all.
    if (row.step > 1) {
        expectedCalls.push_back("glBindVertexArray");
        // In step 2 the failing call is itself a glBindVertexArray; looking at the last one makes
        // sure that the clean-up's binding of 0 is what is checked.
        EXPECT_EQ(fake::CallTextsOf({"glBindVertexArray"}).back(), "glBindVertexArray(0)");
    }
    expectedCalls.insert(expectedCalls.end(), static_cast<size_t>(row.buffersDeleted),
                         "glDeleteBuffers");
    EXPECT_EQ(UploadCallNames(), expectedCalls);
    EXPECT_TRUE(fake::LiveGlObjects(fake::GlObjectKind::Buffer).empty());

    // A failed load gives back its buffers but not its vertex array. From step 2 on the array's
    // name stays in the mesh, and it lives until Release is called.
    if (row.step == 1) {
        EXPECT_EQ(mesh_.vertexArrayId, 0u);
    } else {
        EXPECT_NE(mesh_.vertexArrayId, 0u);
        EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::VertexArray),
                  std::set<GLuint>{mesh_.vertexArrayId});
    }

    // Release has to work after a failure at any step, including step 1, where the name is still 0
    // and there is nothing to delete.
    mesh_.Release();
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
    EXPECT_EQ(mesh_.vertexArrayId, 0u);
}

// The last column counts the buffer names made before the failure. Step 3 has 0 because making the
// first name is what failed, step 10 has 1 because only the vertex buffer exists, and steps 11 and
// 12 have 2.
INSTANTIATE_TEST_SUITE_P(
    EachStep, MeshUploadStepTest,
    ::testing::Values(
        StepFailure{1, "glGenVertexArrays", 1, "OpenGL failed to get an unused vertex array ID: ",
                    0},
        StepFailure{2, "glBindVertexArray", 1, "OpenGL failed to bind the vertex array: ", 0},
        StepFailure{3, "glGenBuffers", 1, "OpenGL failed to get an unused vertex buffer ID: ", 0},
        StepFailure{4, "glBindBuffer", 1, "OpenGL failed to bind the vertex buffer: ", 1},
        StepFailure{5, "glBufferData", 1, "OpenGL failed to allocate the vertex buffer: ", 1},
        StepFailure{6, "glVertexAttribPointer", 1,
                    "OpenGL failed to set the POSITION vertex attribute: ", 1},
        StepFailure{7, "glEnableVertexAttribArray", 1,
                    "OpenGL failed to enable the POSITION vertex attribute: ", 1},
        StepFailure{8, "glVertexAttribPointer", 2,
                    "OpenGL failed to set the COLOR0 vertex attribute: ", 1},
        StepFailure{9, "glEnableVertexAttribArray", 2,
                    "OpenGL failed to enable the COLOR0 vertex attribute: ", 1},
        StepFailure{10, "glGenBuffers", 2, "OpenGL failed to get an unused index buffer ID: ", 1},
        StepFailure{11, "glBindBuffer", 2, "OpenGL failed to bind the index buffer: ", 2},
        StepFailure{12, "glBufferData", 2, "OpenGL failed to allocate the index buffer: ", 2}),
    [](const ::testing::TestParamInfo<StepFailure>& param) {
        // Googletest needs unique names, and several functions appear twice in the table; the step
        // number keeps them apart.
        return "Step" + std::to_string(param.param.step) + "_" + param.param.function;
    });

// Deleting a buffer while the vertex array is still bound would detach it from that array, so
// after a failed unbinding neither name may be deleted.
TEST_F(MeshTest, AFailedUnbindKeepsBothBufferNames) {
    // The first glBindVertexArray binds the new array; the second is the unbinding after the
    // twelve steps.
    fake::ScriptCall("glBindVertexArray", 2, FailsWithInvalidOperation());

    EXPECT_FALSE(LoadTriangle());

    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{
                  std::string("OpenGL failed to unbind the vertex array: ") + kInvalidOperation});
    // Not even tried, so both buffers are still alive, and the load reports failure although every
    // set-up step worked.
    EXPECT_EQ(fake::CountCalls("glDeleteBuffers"), 0);
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Buffer).size(), 2u);
    EXPECT_NE(mesh_.vertexArrayId, 0u);
}

struct DeletionFailure {
    const char* name;
    // Which glDeleteBuffers call fails: the vertex buffer's is the first, the index buffer's the
    // second.
    int nth;
    const char* sentence;
};

void PrintTo(const DeletionFailure& row, std::ostream* out) {
    *out << row.name;
}

class MeshBufferDeletionTest : public MeshTest,
                               public ::testing::WithParamInterface<DeletionFailure> {};

// A deletion that fails turns the whole load into a failure, even though the vertex array is ready
// by then.
TEST_P(MeshBufferDeletionTest, FailsTheLoadOfACompleteVertexArray) {
    fake::ScriptCall("glDeleteBuffers", GetParam().nth, FailsWithInvalidOperation());

    EXPECT_FALSE(LoadTriangle());

    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{std::string(GetParam().sentence) + kInvalidOperation});
    // All twelve steps ran, and the other name was still deleted.
    EXPECT_EQ(fake::CountCalls("glBufferData"), 2);
    EXPECT_EQ(fake::CountCalls("glDeleteBuffers"), 2);
    // Two names were made and one was deleted. The one left is the name whose deletion failed.
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Buffer).size(), 1u);
    EXPECT_NE(mesh_.vertexArrayId, 0u);
}

// The second sentence starts with a line break. The texts are compared exactly, so it must stay in
// the expected one.
INSTANTIATE_TEST_SUITE_P(
    EachBuffer, MeshBufferDeletionTest,
    ::testing::Values(
        DeletionFailure{"VertexBuffer", 1, "OpenGL failed to delete the vertex buffer: "},
        DeletionFailure{"IndexBuffer", 2, "\nOpenGL failed to delete the index buffer: "}),
    [](const ::testing::TestParamInfo<DeletionFailure>& param) {
        return std::string(param.param.name);
    });

// The message of the step that failed has to come first, and a failed deletion must not stop the
// next one from being tried.
TEST_F(MeshTest, CleanUpFailuresAreReportedAfterTheStepThatFailed) {
    fake::ScriptCall("glBufferData", 2, FailsWithInvalidOperation());
    // Both deletions fail here, unlike in the tests above where only one numbered call does.
    fake::ScriptEveryCall("glDeleteBuffers", FailsWithInvalidOperation());

    EXPECT_FALSE(LoadTriangle());

    EXPECT_EQ(fake::DebugOutput(),
              (std::vector<std::string>{
                  std::string("OpenGL failed to allocate the index buffer: ") + kInvalidOperation,
                  std::string("OpenGL failed to delete the vertex buffer: ") + kInvalidOperation,
                  std::string("\nOpenGL failed to delete the index buffer: ") +
                      kInvalidOperation}));
}

TEST_F(MeshTest, ReleaseDeletesTheVertexArrayOnceThenDoesNothing) {
    ASSERT_TRUE(LoadTriangle());
    fake::ClearCalls();

    mesh_.Release();

    // The buffers were already deleted by the load, so the vertex array is all that is left to
    // delete.
    EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"glDeleteVertexArrays", "glGetError"}));
    EXPECT_EQ(fake::FindCall("glDeleteVertexArrays")->args[0], "1");
    EXPECT_EQ(mesh_.vertexArrayId, 0u);
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);

    // The first release set the name to 0, and that is what makes the second one harmless.
    fake::ClearCalls();
    mesh_.Release();
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(MeshTest, ReleaseOfAMeshNeverLoadedDoesNothing) {
    // Its name is 0 from the start, the same state that a release leaves behind.
    Mesh never{};
    never.Release();
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(MeshTest, AFailedReleaseIsReportedAndTheNameStillForgotten) {
    ASSERT_TRUE(LoadTriangle());
    // The deletion fails, so the array still exists for the double, yet the mesh must drop the
    // name and not try it again later.
    fake::ScriptCall("glDeleteVertexArrays", 1, FailsWithInvalidOperation());

    mesh_.Release();

    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{
                  std::string("OpenGL failed to delete the vertex array: ") + kInvalidOperation});
    EXPECT_EQ(mesh_.vertexArrayId, 0u);
}

struct RefusedFile {
    // Also the name of the test, so letters, digits and underscores only.
    const char* name;
    std::optional<std::vector<unsigned char>> bytes;  // none: no file at all
    // The rest of the sentence after the quoted path, which is known only when the test runs.
    std::string problem;
};

void PrintTo(const RefusedFile& row, std::ostream* out) {
    *out << row.name;
}

class MeshRefusedFileTest : public MeshTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(MeshRefusedFileTest, IsNamedInOneSentenceAndReachesNoOpenGlCall) {
    const RefusedFile& row = GetParam();
    // No value and an empty vector are different cases: the first gives a path with no file behind
    // it, the second a file of zero bytes.
    const std::string path =
        row.bytes ? WriteMeshFile("refused.mesh", *row.bytes) : PathOf("missing.mesh");
    // As if a mesh had been loaded before: the views and counts of that one must go.
    const uint32_t earlierIndices[3] = {0, 1, 2};
    // A made-up name that belongs to no live object. It serves only to show that a refused load
    // leaves the field alone.
    mesh_.vertexArrayId = 77;
    mesh_.vertexCount = 3;
    mesh_.indexCount = 3;
    mesh_.vertices = kTriangle.data();
    mesh_.indices = earlierIndices;

    EXPECT_FALSE(mesh_.Load(path.c_str()));

    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{"The mesh file \"" + path + "\" " + row.problem});
    // Writing the message is the only call recorded, so the file is checked to its end before any
    // OpenGL work starts.
    EXPECT_EQ(fake::CallNames(), std::vector<std::string>{"OutputDebugStringA"});
    // The earlier vertex array stays with the mesh, so its owner can still release it.
    EXPECT_EQ(mesh_.vertexArrayId, 77u);
    // Nothing is left pointing into a buffer that the refused file replaced.
    EXPECT_EQ(mesh_.vertices, nullptr);
    EXPECT_EQ(mesh_.indices, nullptr);
    EXPECT_EQ(mesh_.vertexCount, 0u);
    EXPECT_EQ(mesh_.indexCount, 0u);
}

// The rows follow the file from start to end. IndexCountCutShort has 4 + 48 + 3 = 55 bytes where
// 56 are needed, and IndicesCutShort has 35 bytes for 9 x 4 = 36. For indices, 4 x 0x3FFFFFFF is
// 4294967292 and still fits in 32 bits; 4 x 0x40000000 doesn't. A largest count is thus refused
// for the file's length, the next one up for its size. Of the bad indices 7 and 9 only the first
// is reported, and an index equal to the vertex count is already too large.
INSTANTIATE_TEST_SUITE_P(
    EachProblem, MeshRefusedFileTest,
    ::testing::Values(
        RefusedFile{"Missing", std::nullopt, "could not be opened"},
        RefusedFile{"Empty", Zeros(0), "is too short to hold its vertex count"},
        RefusedFile{"ThreeBytes", Zeros(3), "is too short to hold its vertex count"},
        RefusedFile{"NoIndexCount", Words({0}), "is too short for its 0 vertices and their index count"},
        RefusedFile{"IndexCountCutShort", Words({3}) + Zeros(48 + 3),
                    "is too short for its 3 vertices and their index count"},
        RefusedFile{"OneVertexCutShort", Words({1}) + Zeros(15),
                    "is too short for its 1 vertex and their index count"},
        // 16 x 0x0FFFFFFF still fits in 32 bits; 16 x 0x10000000 does not.
        RefusedFile{"LargestVertexCount", Words({0x0FFFFFFF}),
                    "is too short for its 268435455 vertices and their index count"},
        RefusedFile{"TooManyVertices", Words({0x10000000}),
                    "has too many vertices to fit in a vertex buffer"},
        RefusedFile{"IndicesCutShort", Words({0, 9}) + Zeros(35), "is too short for its 9 indices"},
        RefusedFile{"OneIndexMissing", Words({0, 1}), "is too short for its 1 index"},
        RefusedFile{"LargestIndexCount", Words({0, 0x3FFFFFFF}),
                    "is too short for its 1073741823 indices"},
        RefusedFile{"TooManyIndices", Words({0, 0x40000000}),
                    "has too many indices to fit in an index buffer"},
        RefusedFile{"IndexPastTheVertices", Words({5}) + Zeros(80) + Words({4, 0, 1, 7, 9}),
                    "has index 7 at position 2, but only 5 vertices"},
        RefusedFile{"IndexEqualToTheVertexCount", Words({1}) + Zeros(16) + Words({1, 1}),
                    "has index 1 at position 0, but only 1 vertex"}),
    [](const ::testing::TestParamInfo<RefusedFile>& param) { return std::string(param.param.name); });

}  // namespace
