// The scene: set-up with its nine loads and the initial OpenGL state, one frame's nine draws,
// the release order, and what every failure point of set-up leaves behind.
#include "scene/scene.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "tests/host/fixture.h"
#include "tests/host/scene_data.h"

namespace {

using kelvo_test::KelvoTest;

// Runs SetUpScene, DrawScene and ReleaseScene against a double of OpenGL and Windows and checks
// the calls it recorded. The fixture enters a data folder, opens the main window and empties the
// record, in that order, so a test sees the scene's own calls. The scene lives in the globals
// g_scene and g_renderContext, which the tests read directly. Set-up has to come before drawing or
// release; the last test breaks one step of set-up per row and checks that the steps before it
// were undone.
class SceneTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(data_.Enter());
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        fake::ClearCalls();
    }

    // What each mesh and material load makes first, in call order: "array" or "program".
    static std::vector<std::string> LoadOrder() {
        // Counts on a mesh load making one vertex array and a material load making one program, so
        // the list shows how far the loads came and in what order.
        std::vector<std::string> order;
        for (const std::string& name : fake::CallNamesOf({"glGenVertexArrays", "glCreateProgram"})) {
            order.push_back(name == "glGenVertexArrays" ? "array" : "program");
        }
        return order;
    }

    // Besides the counts of objects, it checks that no OpenGL call came without a context: deletes
    // made after the context was destroyed would show up there.
    static void ExpectNothingAlive() {
        EXPECT_EQ(fake::LiveGlObjectCount(), 0);
        EXPECT_EQ(fake::LiveRenderingContexts(), 0);
        EXPECT_EQ(fake::HeldDeviceContexts(), 0);
        EXPECT_EQ(fake::GlCallsWithoutContext(), 0);
        EXPECT_EQ(g_renderContext.window, nullptr);
    }

    kelvo_test::SceneData data_;
};

TEST_F(SceneTest, SetUpLoadsTheNineFilesInOrderThenSetsTheInitialState) {
    ASSERT_TRUE(SetUpScene());

    EXPECT_EQ(g_renderContext.window, g_mainWindow);
    EXPECT_EQ(fake::CurrentRenderingContext(), g_renderContext.renderingContext);
    EXPECT_EQ(fake::CountCalls("wglGetProcAddress"), 29);
    // Meshes and materials alternate up to the square mesh and Blue; Yellow, the last load, is the
    // second program in a row.
    EXPECT_EQ(LoadOrder(), (std::vector<std::string>{"array", "program", "array", "program", "array",
                                                     "program", "array", "program", "program"}));
    for (Material* material : {g_scene.defaultMaterial, g_scene.red, g_scene.green, g_scene.blue,
                               g_scene.yellow}) {
        ASSERT_NE(material, nullptr);
        EXPECT_TRUE(fake::IsProgramLinked(material->program->programId));
        EXPECT_EQ(material->uniformCount, 2u);
        // Both are active, so what the game sends reaches them.
        for (const MaterialUniform& uniform : material->uniforms) {
            EXPECT_NE(uniform.location, -1);
        }
    }
    for (const Mesh* mesh : {&g_scene.ball, &g_scene.obs, &g_scene.obsrev, &g_scene.square}) {
        EXPECT_NE(mesh->vertexArrayId, 0u);
    }
    // Set-up makes four such calls in all, and the next check finds them at its very end, so none
    // of the loads touches this state.
    EXPECT_EQ(fake::CallTextsOf({"glEnable", "glDepthMask", "glDepthFunc"}).size(), 4u);
    const std::vector<std::string> names = fake::CallNames();
    const std::vector<std::string> last(names.end() - 4, names.end());
    EXPECT_EQ(last, (std::vector<std::string>{"glEnable", "glEnable", "glDepthMask", "glDepthFunc"}));
    // The record holds constants in decimal: 2929 is GL_DEPTH_TEST and, below, 515 is GL_LEQUAL.
    EXPECT_EQ(fake::CallTextsOf({"glEnable"}),
              (std::vector<std::string>{"glEnable(2884)", "glEnable(2929)"}));
    EXPECT_EQ(fake::FindCall("glDepthFunc")->args[0], "515");
    EXPECT_EQ(fake::GlDepthMask(), static_cast<GLboolean>(GL_TRUE));
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(SceneTest, AFrameMakesFiveBindsNineUploadsAndNineDrawsInTableOrder) {
    ASSERT_TRUE(SetUpScene());
    fake::ClearRecords();

    // The first expected row has this position; the other eight are fixed. These numbers are exact
    // in binary, so the uploads can be compared with EXPECT_EQ.
    DrawScene(Vector3{-6.5f, 1.25f, 0.0f});

    // Each draw: its material, whether it binds, its mesh, and its position.
    struct Draw {
        const Material* material;
        // Not simply a change of material: yellow is bound for both of its rows, while green and
        // blue are bound once for three. That gives 1 + 2 + 1 + 1 = 5 binds.
        bool bind;
        const Mesh* mesh;
        float x, y, z;
    };
    const Scene& scene = g_scene;
    const Draw expected[] = {{scene.defaultMaterial, true, &scene.ball, -6.5f, 1.25f, 0},
                             {scene.yellow, true, &scene.obsrev, 0, 3.5f, 0},
                             {scene.yellow, true, &scene.obs, 0, -5, 0},
                             {scene.green, true, &scene.square, 6, 0, -5},
                             {scene.green, false, &scene.square, 6, 8, -5},
                             {scene.green, false, &scene.square, 6, -8, -5},
                             {scene.blue, true, &scene.square, -6, 0, -5},
                             {scene.blue, false, &scene.square, -6, 8, -5},
                             {scene.blue, false, &scene.square, -6, -8, -5}};

    // The whole frame, call by call: a bind sets the program's states (depth testing and
    // writing, no blending) and the material's two records follow; every row then uploads its
    // three matrices and draws.
    const std::vector<std::string> bind = {"glUseProgram", "glDisable",   "glEnable",
                                           "glDepthFunc",  "glDepthMask", "glUniform4fv",
                                           "glUniform1fv"};
    const std::vector<std::string> drawCalls = {"glUniformMatrix4fv", "glUniformMatrix4fv",
                                           "glUniformMatrix4fv", "glBindVertexArray",
                                           "glDrawElements"};
    // Five binds of seven calls and nine draws of five make 35 + 45 = 80 calls.
    std::vector<std::string> frame;
    std::vector<std::string> programBinds;
    std::vector<std::string> meshBinds;
    for (const Draw& row : expected) {
        if (row.bind) {
            frame.insert(frame.end(), bind.begin(), bind.end());
            programBinds.push_back("glUseProgram(" +
                                   std::to_string(row.material->program->programId) + ")");
        }
        frame.insert(frame.end(), drawCalls.begin(), drawCalls.end());
        meshBinds.push_back("glBindVertexArray(" + std::to_string(row.mesh->vertexArrayId) + ")");
    }
    EXPECT_EQ(fake::CallNames(), frame);
    EXPECT_EQ(fake::CallTextsOf({"glUseProgram"}), programBinds);
    EXPECT_EQ(fake::CallTextsOf({"glBindVertexArray"}), meshBinds);
    EXPECT_EQ(fake::CountCalls("glGetError"), 0);  // drawing reads no error state

    std::vector<fake::UniformUpload> transforms;
    std::vector<fake::UniformUpload> materialValues;
    // The 27 matrices, three a draw, and the 10 material values, two a bind, arrive mixed. They
    // are split but keep their order, which the indexes below rely on.
    for (const fake::UniformUpload& upload : fake::UniformUploads()) {
        (upload.function == "glUniformMatrix4fv" ? transforms : materialValues).push_back(upload);
    }
    ASSERT_EQ(transforms.size(), 27u);
    size_t materialUpload = 0;
    for (size_t draw = 0; draw < 9; ++draw) {
        SCOPED_TRACE(draw);
        const Draw& row = expected[draw];
        const GLuint program = row.material->program->programId;
        // The first of the draw's three matrices; draw 4 starts at upload 12. The position stands
        // in the fourth value of the first three groups of four, at 3, 7 and 11.
        const fake::UniformUpload& localToWorld = transforms[3 * draw];
        EXPECT_EQ(localToWorld.program, program);
        EXPECT_EQ(localToWorld.values[3], row.x);
        EXPECT_EQ(localToWorld.values[7], row.y);
        EXPECT_EQ(localToWorld.values[11], row.z);
        // A bind sends the row's own material's records, to their locations in its program.
        for (size_t record = 0; row.bind && record < row.material->uniforms.size(); ++record) {
            const MaterialUniform& uniform = row.material->uniforms[record];
            ASSERT_LT(materialUpload, materialValues.size());
            // Moves on for rows that bind; the other rows send no material values, so the index
            // stays where it is.
            const fake::UniformUpload& upload = materialValues[materialUpload++];
            EXPECT_EQ(upload.program, program);
            EXPECT_EQ(upload.location, uniform.location);
            EXPECT_EQ(upload.values,
                      std::vector<float>(uniform.values, uniform.values + uniform.valueCount));
        }
    }
    // Nothing may be left over: an upload without a matching bind would show here.
    EXPECT_EQ(materialUpload, materialValues.size());
    // The drawn materials differ, so each application shows whose values it sent.
    std::set<std::vector<float>> colors;
    // red is loaded but not drawn, so its colour is left out. The five files hold the same white,
    // so four different colours must have been set after loading.
    for (const Material* material : {scene.defaultMaterial, scene.yellow, scene.green,
                                     scene.blue}) {
        colors.emplace(material->uniforms[0].values, material->uniforms[0].values + 4);
    }
    EXPECT_EQ(colors.size(), 4u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneTest, ReleaseDeletesInItsOrderThenDestroysTheContextAndASecondReleaseDoesNothing) {
    ASSERT_TRUE(SetUpScene());
    // Names are read before the release, because ShaderProgram::Release sets programId to 0. Each
    // material has a program of its own, though the five files name the same shader program.
    const auto deleteProgram = [](Material* material) {
        return "glDeleteProgram(" + std::to_string(material->program->programId) + ")";
    };
    // Array deletes are compared by function name alone, so the list fixes where they fall among
    // the programs but not which mesh each one belongs to.
    const std::string deleteArray = "glDeleteVertexArrays";
    const std::vector<std::string> expected = {
        deleteProgram(g_scene.defaultMaterial), deleteArray, deleteArray,
        deleteProgram(g_scene.red), deleteProgram(g_scene.blue), deleteProgram(g_scene.green),
        deleteProgram(g_scene.yellow), deleteArray, deleteArray};
    fake::ClearCalls();

    ReleaseScene();

    std::vector<std::string> deletions;
    for (const fake::Call& call : fake::Calls()) {
        if (call.function == "glDeleteProgram") {
            deletions.push_back(call.Text());
        } else if (call.function == "glDeleteVertexArrays") {
            deletions.push_back(call.function);
        }
    }
    EXPECT_EQ(deletions, expected);
    for (const Mesh* mesh : {&g_scene.ball, &g_scene.obs, &g_scene.obsrev, &g_scene.square}) {
        EXPECT_EQ(mesh->vertexArrayId, 0u);
    }
    // The window's device context is given back last, after the deletes and the end of the
    // rendering context.
    EXPECT_EQ(fake::CallNames().back(), "ReleaseDC");
    ExpectNothingAlive();

    fake::ClearCalls();
    ReleaseScene();
    EXPECT_TRUE(fake::CallNames().empty());
    EXPECT_TRUE(fake::DebugOutput().empty());
    EXPECT_NE(glUseProgram, nullptr);  // the entry points stay loaded
}

// Every failure point of set-up: the false result, the one message, and nothing left alive.
TEST_F(SceneTest, EveryFailurePointReleasesWhatWasMadeAndLeavesNothingAlive) {
    struct Row {
        const char* name;
        const char* missingFile;  // or null
        // Empty for rows that fail by a missing file; an injection is run once the window is open.
        std::function<void()> inject;
        const char* messageStart;
        int loadsBefore;  // vertex arrays and programs made by the loads that succeeded
    };
    // Rows follow the load order, so loadsBefore is the number of loads ahead of the failing one:
    // for obsrev it is 4, after ball, Default, obs and Red.
    const Row rows[] = {
        {"context", nullptr,
         [] { fake::ScriptCall("SetPixelFormat", 1, fake::Fails(FALSE, fake::kErrorInvalidPixelFormat)); },
         "Windows couldn't set the desired pixel format: ", 0},
        {"entry point", nullptr, [] { fake::ScriptProcAddress("glUseProgram", 0); },
         "Windows failed to find the address of the OpenGL function \"glUseProgram\"", 0},
        {"ball", "data/ball.mesh", nullptr, "The mesh file \"data/ball.mesh\" could not be opened", 0},
        {"Default", "data/Default.material", nullptr,
         "The material file \"data/Default.material\" could not be opened", 1},
        {"obs", "data/obs.mesh", nullptr, "The mesh file \"data/obs.mesh\" could not be opened", 2},
        {"Red", "data/Red.material", nullptr,
         "The material file \"data/Red.material\" could not be opened", 3},
        {"obsrev", "data/obsrev.mesh", nullptr,
         "The mesh file \"data/obsrev.mesh\" could not be opened", 4},
        {"Green", "data/Green.material", nullptr,
         "The material file \"data/Green.material\" could not be opened", 5},
        {"square", "data/square.mesh", nullptr,
         "The mesh file \"data/square.mesh\" could not be opened", 6},
        {"Blue", "data/Blue.material", nullptr,
         "The material file \"data/Blue.material\" could not be opened", 7},
        {"Yellow", "data/Yellow.material", nullptr,
         "The material file \"data/Yellow.material\" could not be opened", 8},
    };
    // A full set-up first, so a failed one shows whether it made its materials anew.
    ASSERT_TRUE(SetUpScene());
    ReleaseScene();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts the process state over, so the messages and counts below belong to this row. The
        // data folder is shared by the rows, which is why a removed file is put back further down.
        kelvo_test::ResetProcess();
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        if (row.inject) {
            row.inject();
        }
        std::string saved;
        if (row.missingFile != nullptr) {
            std::ifstream in(row.missingFile, std::ios::binary);
            saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::remove(row.missingFile);
        }

        EXPECT_FALSE(SetUpScene());

        // Done before the assertions, since a failed one returns at once. The later rows need the
        // file: without it their set-up would stop here again.
        if (row.missingFile != nullptr) {
            kelvo_test::SceneData::Write(row.missingFile, saved);
        }
        ASSERT_EQ(fake::DebugOutput().size(), 1u);
        // rfind from position 0 matches at the start or not at all, so this checks a prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(fake::DebugOutput()[0].rfind(row.messageStart, 0), 0u) << fake::DebugOutput()[0];
        EXPECT_EQ(static_cast<int>(LoadOrder().size()), row.loadsBefore);
        // What the loads made was deleted again; the materials exist in any case.
        EXPECT_EQ(fake::CountCalls("glDeleteVertexArrays") + fake::CountCalls("glDeleteProgram"),
                  row.loadsBefore);
        // Yellow loads last, so no row gets as far as it. The full set-up had given it two
        // uniforms, so 0 shows a material made anew.
        ASSERT_NE(g_scene.yellow, nullptr);
        EXPECT_EQ(g_scene.yellow->uniformCount, 0u);  // never loaded this time
        EXPECT_TRUE(g_scene.yellow->uniforms.empty());
        ExpectNothingAlive();
    }
}

}  // namespace
