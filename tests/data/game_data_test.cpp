// The game's data sources in data/: each compiles with kelvo_data, prints back to a source that
// compiles to the same bytes, and holds what the game and its shaders rely on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data_formats.h"
#include "source_text.h"

namespace {

namespace fs = std::filesystem;

// Two routes test the game's data. Some tests run the command-line tool through the shell, work on
// files in a per-test scratch folder and judge it by exit code, captured output and written bytes.
// The others call the parsers directly on the source text and check geometry, winding and how
// materials, programs and shaders fit together. The file helpers report no errors: an unreadable
// file comes back as empty text, so the tests check for emptiness where it matters. Tool runs
// depend on order, since a later step reads what an earlier one wrote.
const fs::path kSourceDir = KELVO_SOURCE_DIR;
// Built from kSourceDir, so it must stay below it: globals in one source file are initialised in
// the order they are defined.
const fs::path kDataDir = kSourceDir / "data";

// Binary mode keeps line endings and NUL bytes as they are on disk. A missing file gives an empty
// string rather than an error, so callers that need the file must check for that.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> ReadBytes(const fs::path& path) {
    const std::string text = ReadText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Replaces any existing file, and the stream's destructor flushes and closes it before the caller
// goes on. An empty vector leaves a file of zero bytes, which the damage test uses as one of its
// inputs.
void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Runs the tool; the exit code, or -1 if it did not exit normally (a crash).
int RunTool(const std::string& arguments, const fs::path& output, const fs::path& errors) {
    // The arguments go to the shell as given, so callers wrap each path with Quoted first. Both
    // redirections truncate their files, so after a run they hold the text of that run alone.
    const std::string command = std::string("'") + KELVO_DATA_TOOL + "' " + arguments + " >'" +
                                output.string() + "' 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    // The value from std::system is a wait status, not an exit code, and has to be unpacked.
    // Callers compare with exactly 0 or 1, so -1 matches neither a success nor an orderly refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep blanks and dollar signs in a path from being interpreted by the shell. The
// path itself must not contain a single quote, which would end the quoting early.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A scratch folder per test, below the test's working directory.
fs::path ScratchDir() {
    // Google Test returns null here when no test is running, so ScratchDir may only be called from
    // within a test.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::current_path() / "scratch" / info->name();
    // Leftovers of an earlier run must go first: a stale output file would defeat the check that a
    // failed build writes nothing.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Only the last suffix counts, so ball.mesh.txt is taken and a compiled ball.mesh would not be.
std::vector<fs::path> Sources() {
    std::vector<fs::path> sources;
    for (const fs::directory_entry& entry : fs::directory_iterator(kDataDir)) {
        if (entry.path().extension() == ".txt") {
            sources.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order; sorting makes runs and their failure messages
    // repeatable.
    std::sort(sources.begin(), sources.end());
    return sources;
}

// The statements of a source: comment and blank lines dropped, words split on blanks.
std::vector<std::vector<std::string>> Statements(const std::string& text) {
    std::vector<std::vector<std::string>> statements;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> statement;
        std::string word;
        // A word starting with '#' ends the statement, so trailing comments are dropped too:
        // "uniform g_color 1 0 0 1 # red" yields six words. A '#' inside a word is kept.
        while (words >> word && word[0] != '#') {
            statement.push_back(word);
        }
        if (!statement.empty()) {
            statements.push_back(statement);
        }
    }
    return statements;
}

// Printing may spell a number differently from the source, so words that differ as text still
// match if both are the same float, such as "1" and "1.0".
bool SameWord(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    char* endA = nullptr;
    char* endB = nullptr;
    const float fa = std::strtof(a.c_str(), &endA);
    const float fb = std::strtof(b.c_str(), &endB);
    // Both end pointers must have reached the end of their word. Otherwise "1a" and "1b" would
    // both parse as 1 and count as equal.
    return *endA == '\0' && *endB == '\0' && fa == fb;
}

TEST(GameData, TheGameFilesAllHaveSources) {
    for (const char* name : {"ball.mesh", "obs.mesh", "obsrev.mesh", "square.mesh",
                             "Default.material", "Red.material", "Green.material",
                             "Blue.material", "Yellow.material"}) {
        EXPECT_TRUE(fs::is_regular_file(kDataDir / (std::string(name) + ".txt"))) << name;
    }
}

TEST(GameData, EverySourceBuildsPrintsAndBuildsAgainToTheSameBytes) {
    const fs::path dir = ScratchDir();
    const std::vector<fs::path> sources = Sources();
    // The four meshes and five materials listed in the test above make nine. Without this check,
    // an empty folder would let the loop below pass without testing anything.
    ASSERT_GE(sources.size(), 9u);
    for (const fs::path& source : sources) {
        // The stem drops just the ".txt", leaving the name with its kind, which is tested again
        // further down.
        const std::string binaryName = source.stem().string();  // e.g. ball.mesh
        const fs::path first = dir / binaryName;
        const fs::path printed = dir / (binaryName + ".txt");
        const fs::path second = dir / ("again." + binaryName);
        const fs::path log = dir / "log.txt";
        ASSERT_EQ(RunTool("build " + Quoted(source) + " " + Quoted(first), dir / "out.txt", log),
                  0)
            << source << ": " << ReadText(log);
        ASSERT_EQ(RunTool("print " + Quoted(first), printed, log), 0)
            << binaryName << ": " << ReadText(log);
        ASSERT_EQ(RunTool("build " + Quoted(printed) + " " + Quoted(second), dir / "out.txt",
                          log),
                  0)
            << printed << ": " << ReadText(log);
        const std::vector<unsigned char> bytes = ReadBytes(first);
        // ReadBytes also returns nothing for a missing file, so without this check two absent
        // outputs would compare as equal.
        EXPECT_FALSE(bytes.empty()) << binaryName;
        EXPECT_EQ(bytes, ReadBytes(second)) << binaryName << " changed on its way through print";

        // Materials and programs have no generators: printing gives back their statements.
        if (source.stem().extension() != ".mesh") {
            const auto expected = Statements(ReadText(source));
            const auto actual = Statements(ReadText(printed));
            // The sizes are asserted, not merely expected, because the loops below index both
            // lists with the same positions.
            ASSERT_EQ(actual.size(), expected.size()) << binaryName << ":\n" << ReadText(printed);
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(actual[i].size(), expected[i].size()) << binaryName << " line " << i;
                for (size_t w = 0; w < expected[i].size(); ++w) {
                    EXPECT_TRUE(SameWord(actual[i][w], expected[i][w]))
                        << binaryName << ": printed '" << actual[i][w] << "' for '"
                        << expected[i][w] << "'";
                }
            }
        }
    }
}

TEST(GameData, PrintRefusesDamagedFilesWithoutCrashing) {
    const fs::path dir = ScratchDir();
    const fs::path mesh = dir / "ball.mesh";
    const fs::path material = dir / "Default.material";
    const fs::path program = dir / "Default.program";
    const fs::path log = dir / "log.txt";
    ASSERT_EQ(RunTool("build " + Quoted(kDataDir / "ball.mesh.txt") + " " + Quoted(mesh),
                      dir / "out.txt", log), 0);
    ASSERT_EQ(RunTool("build " + Quoted(kDataDir / "Default.material.txt") + " " +
                          Quoted(material), dir / "out.txt", log), 0);
    ASSERT_EQ(RunTool("build " + Quoted(kDataDir / "Default.program.txt") + " " +
                          Quoted(program), dir / "out.txt", log), 0);
    // The intact bytes are read once, and each damaged file below is a copy of one of them, cut
    // short.
    const std::vector<unsigned char> meshBytes = ReadBytes(mesh);
    const std::vector<unsigned char> materialBytes = ReadBytes(material);
    const std::vector<unsigned char> programBytes = ReadBytes(program);

    struct Damage {
        const char* fileName;
        std::vector<unsigned char> bytes;
        const char* expected;
    };
    // Each cut aims at a different check in the reader. Dropping the last byte of the material,
    // for example, leaves its final 28-byte record with 27 bytes, while keeping only the first
    // five bytes ends the file inside the program path, before its NUL.
    const Damage damages[] = {
        {"empty.mesh", {}, "too short for its vertex count"},
        {"cut-in-vertices.mesh", {meshBytes.begin(), meshBytes.begin() + 100}, "too short for its"},
        {"cut-before-last-index.mesh", {meshBytes.begin(), meshBytes.end() - 1}, "too short for its"},
        {"cut-in-records.material", {materialBytes.begin(), materialBytes.end() - 1},
         "uniform records of 28 bytes"},
        {"cut-in-path.material", {materialBytes.begin(), materialBytes.begin() + 5},
         "no terminating NUL"},
        {"cut-state.program", {programBytes.begin(), programBytes.end() - 1},
         "ends before its render-state byte"},
    };
    for (const Damage& damage : damages) {
        const fs::path path = dir / damage.fileName;
        WriteBytes(path, damage.bytes);
        // Exactly 1 is required, so a crash does not pass as a refusal.
        EXPECT_EQ(RunTool("print " + Quoted(path), dir / "out.txt", log), 1) << damage.fileName;
        const std::string message = ReadText(log);
        EXPECT_NE(message.find(damage.fileName), std::string::npos) << message;
        EXPECT_NE(message.find(damage.expected), std::string::npos) << message;
        // The refusal must come before any output: a partly printed source could be mistaken for a
        // complete one.
        EXPECT_EQ(ReadText(dir / "out.txt"), "") << damage.fileName;
    }
}

TEST(GameData, BuildNamesTheFileAndLineOfABadSourceAndWritesNothing) {
    const fs::path dir = ScratchDir();
    const fs::path source = dir / "broken.material.txt";
    std::ofstream(source) << "program data/Solid.program\n# colour\nuniform g_color 1 0 zero 1\n";
    const fs::path output = dir / "broken.material";
    EXPECT_EQ(RunTool("build " + Quoted(source) + " " + Quoted(output), dir / "out.txt",
                      dir / "log.txt"), 1);
    EXPECT_NE(ReadText(dir / "log.txt").find("broken.material.txt:3: 'zero' is not a finite number"),
              std::string::npos)
        << ReadText(dir / "log.txt");
    EXPECT_FALSE(fs::exists(output));
}

// Uses EXPECT because ASSERT needs a function returning void. After a parse failure the test is
// marked as failed but still goes on with whatever the mesh holds.
MeshData LoadMesh(const char* name) {
    MeshData mesh;
    std::string error;
    EXPECT_TRUE(ParseMeshSource(ReadText(kDataDir / name), name, &mesh, &error)) << error;
    return mesh;
}

MaterialData LoadMaterial(const std::string& name) {
    MaterialData material;
    std::string error;
    EXPECT_TRUE(ParseMaterialSource(ReadText(kDataDir / name), name, &material, &error)) << error;
    return material;
}

struct Bounds {
    float minX, maxX, minY, maxY, minZ, maxZ;
};

Bounds BoundsOf(const MeshData& mesh) {
    // The limits start inverted, so the first vertex replaces all six. A mesh without vertices
    // keeps minX at 1e30 and maxX at -1e30.
    Bounds b{1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
    for (const MeshVertex& v : mesh.vertices) {
        b.minX = std::min(b.minX, v.x);
        b.maxX = std::max(b.maxX, v.x);
        b.minY = std::min(b.minY, v.y);
        b.maxY = std::max(b.maxY, v.y);
        b.minZ = std::min(b.minZ, v.z);
        b.maxZ = std::max(b.maxZ, v.z);
    }
    return b;
}

TEST(GameData, ObstaclesCoverTheirCollisionBoxesWhereTheSceneDrawsThem) {
    // obsrev drawn at y 3.5 covers y > 1; obs drawn at y -5 covers y < -2.5; both x -0.5..0.5,
    // reaching past the view (its half height at z = 0 is 10 * tan 30 degrees, about 5.8).
    const Bounds upper = BoundsOf(LoadMesh("obsrev.mesh.txt"));
    EXPECT_EQ(upper.minX, -0.5f);
    EXPECT_EQ(upper.maxX, 0.5f);
    // Solved for the mesh, its lower edge must lie at local y -2.5. Exact comparison works because
    // these values are represented exactly in a float.
    EXPECT_EQ(upper.minY + 3.5f, 1.0f);
    EXPECT_GT(upper.maxY + 3.5f, 5.8f);
    const Bounds lower = BoundsOf(LoadMesh("obs.mesh.txt"));
    EXPECT_EQ(lower.minX, -0.5f);
    EXPECT_EQ(lower.maxX, 0.5f);
    // The mirror case: the upper edge at local y 2.5, moved down by 5, gives -2.5.
    EXPECT_EQ(lower.maxY - 5.0f, -2.5f);
    EXPECT_LT(lower.minY - 5.0f, -5.8f);
}

TEST(GameData, BallIsARoundSphereOfRadiusQuarter) {
    const Bounds ball = BoundsOf(LoadMesh("ball.mesh.txt"));
    // The top and bottom must match to within float rounding. The sides get a tolerance of 0.001,
    // as a faceted sphere need not have a vertex exactly on the x or z axis.
    EXPECT_FLOAT_EQ(ball.maxY, 0.25f);
    EXPECT_FLOAT_EQ(ball.minY, -0.25f);
    EXPECT_NEAR(ball.maxX, 0.25f, 0.001f);
    EXPECT_NEAR(ball.minZ, -0.25f, 0.001f);
}

TEST(GameData, SquareIsFlatAtLocalZeroAndSpansTheColumnsCompromise) {
    const MeshData square = LoadMesh("square.mesh.txt");
    const Bounds b = BoundsOf(square);
    EXPECT_EQ(b.minZ, 0.0f);
    EXPECT_EQ(b.maxZ, 0.0f);
    // The square is deliberately checked as off-centre in x: -1.1 to 0.45 puts its middle at
    // -0.325, while in y it is symmetric about zero.
    EXPECT_EQ(b.minX, -1.1f);
    EXPECT_EQ(b.maxX, 0.45f);
    EXPECT_EQ(b.minY, -1.35f);
    EXPECT_EQ(b.maxY, 1.35f);
}

// Back faces are culled: every triangle of the game's meshes must face the camera at +z or
// outwards from the mesh's centre.
TEST(GameData, MeshTrianglesFaceOutwards) {
    for (const char* name : {"ball.mesh.txt", "obs.mesh.txt", "obsrev.mesh.txt",
                             "square.mesh.txt"}) {
        const MeshData mesh = LoadMesh(name);
        const Bounds b = BoundsOf(mesh);
        const double cx = (b.minX + b.maxX) / 2.0, cy = (b.minY + b.maxY) / 2.0,
                     cz = (b.minZ + b.maxZ) / 2.0;
        // A mesh without indices would skip the loop and pass unchecked.
        ASSERT_FALSE(mesh.indices.empty()) << name;
        for (size_t t = 0; t < mesh.indices.size() / 3; ++t) {
            const MeshVertex& a = mesh.vertices[mesh.indices[3 * t]];
            const MeshVertex& p = mesh.vertices[mesh.indices[3 * t + 1]];
            const MeshVertex& q = mesh.vertices[mesh.indices[3 * t + 2]];
            const double ux = p.x - a.x, uy = p.y - a.y, uz = p.z - a.z;
            const double vx = q.x - a.x, vy = q.y - a.y, vz = q.z - a.z;
            // The cross product of the two edges from a gives the normal, whose sign follows the
            // winding. For a at (0,0), p at (1,0) and q at (0,1), nz is 1: counter-clockwise seen
            // from +z.
            const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double mx = (a.x + p.x + q.x) / 3 - cx, my = (a.y + p.y + q.y) / 3 - cy,
                         mz = (a.z + p.z + q.z) / 3 - cz;
            // For a solid mesh, the normal must point the same way as the line from the box centre
            // to the triangle's centre. In a flat mesh that line lies in the plane and the product
            // would be zero, so the sign of nz decides instead. A triangle without area gives zero
            // and fails too.
            const double outward = b.minZ == b.maxZ ? nz : nx * mx + ny * my + nz * mz;
            EXPECT_GT(outward, 0.0) << name << " triangle " << t;
        }
    }
}

// The materials, the programs they name and the shaders those name fit together as the game
// loads them from its working directory.
TEST(GameData, MaterialsProgramsAndShadersAgree) {
    for (const char* name : {"Default", "Red", "Green", "Blue", "Yellow"}) {
        const MaterialData material = LoadMaterial(std::string(name) + ".material.txt");
        ASSERT_EQ(material.programPath.rfind("data/", 0), 0u) << name;
        // A material names the compiled program, so the source is found by adding ".txt":
        // data/Solid.program leads to data/Solid.program.txt.
        const fs::path programSource = kSourceDir / (material.programPath + ".txt");
        ASSERT_TRUE(fs::is_regular_file(programSource)) << name << " names " << material.programPath;
        ProgramData program;
        std::string error;
        ASSERT_TRUE(ParseProgramSource(ReadText(programSource), programSource.string(), &program,
                                       &error))
            << error;
        const std::string vertexShader = ReadText(kSourceDir / program.vertexShaderPath);
        const std::string fragmentShader = ReadText(kSourceDir / program.fragmentShaderPath);
        // An empty text here means a missing or empty shader, since ReadText does not tell them
        // apart.
        ASSERT_FALSE(vertexShader.empty()) << program.vertexShaderPath;
        ASSERT_FALSE(fragmentShader.empty()) << program.fragmentShaderPath;
        // These are plain text searches, so a declaration spaced or ordered differently in the
        // shader fails even if it means the same.
        for (const char* transform : {"uniform mat4 g_transform_localToWorld;",
                                      "uniform mat4 g_transform_worldToView;",
                                      "uniform mat4 g_transform_viewToScreen;"}) {
            EXPECT_NE(vertexShader.find(transform), std::string::npos) << transform;
        }
        EXPECT_NE(vertexShader.find("layout(location = 0) in vec3"), std::string::npos);
        EXPECT_NE(vertexShader.find("layout(location = 1) in vec4"), std::string::npos);
        // Indexed by the number of values in a uniform, from 1 to 4. A g_color with four values
        // must therefore be declared as "uniform vec4 g_color;".
        const std::string types[] = {"", "float", "vec2", "vec3", "vec4"};
        for (const UniformData& uniform : material.uniforms) {
            const std::string declaration =
                "uniform " + types[uniform.valueCount] + " " + uniform.name + ";";
            // Either stage may declare the uniform; one match is enough.
            EXPECT_TRUE(vertexShader.find(declaration) != std::string::npos ||
                        fragmentShader.find(declaration) != std::string::npos)
                << name << ": no shader declares '" << declaration << "'";
        }
        if (std::string(name) == "Default") {
            // The game writes the fade value into the first value of record 1.
            ASSERT_GE(material.uniforms.size(), 2u);
            EXPECT_EQ(material.uniforms[1].name, "g_fade");
            EXPECT_EQ(material.uniforms[1].values[0], 1.0f);
            EXPECT_NE(fragmentShader.find("g_fade"), std::string::npos);
        }
        // Every object is solid; the ball fades by colour, so nothing blends.
        EXPECT_EQ(program.renderStates, kStateDepthTesting | kStateDepthWriting) << name;
    }
}

}  // namespace
