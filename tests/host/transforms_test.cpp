// The three matrices of a draw, bit for bit, and their upload to the bound program.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "graphics/shader_program.h"
#include "scene/camera.h"
#include "scene/math.h"
#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;

// Compares patterns, not values: 0.0f and -0.0f are equal under == but differ here, and a result
// one rounding step off no longer passes. The bytes go through memcpy because reading a float
// through a uint32_t pointer would break the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Keeps storage order, which is row by row: elements 3, 7 and 11 hold the translation, and 12 to
// 15 the last row.
std::vector<uint32_t> BitsOf(const Matrix4& matrix) {
    std::vector<uint32_t> bits;
    for (float element : matrix.elements) {
        bits.push_back(Bits(element));
    }
    return bits;
}

constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kMinusZero = 0x80000000;

TEST_F(KelvoTest, TheProjectionIsTheSameFixedMatrixOnEveryCall) {
    // The -1 in the last row makes w the negated view z: a point at z = -5 gets w = 5, the divisor
    // for perspective.
    const std::vector<uint32_t> expected = {
        0x3FA646E2, 0, 0, 0,  // xScale = yScale / (800 / 600)
        0, 0x3FDDB3D8, 0, 0,  // yScale = 1 / tan(30 degrees), one unit above sqrt(3)
        0, 0, 0xBF80419A, 0xBE4D0148,
        0, 0, 0xBF800000, 0};
    EXPECT_EQ(BitsOf(Matrix4::CreateViewToScreen()), expected);
    // The second call would expose any state that the first one left behind.
    EXPECT_EQ(BitsOf(Matrix4::CreateViewToScreen()), expected);
}

TEST_F(KelvoTest, TheStartingCameraLooksFromZTenWithNegativeZeroTranslationTerms) {
    Camera& camera = Camera::Get();
    EXPECT_EQ(&camera, &Camera::Get());
    // The view is built from the camera's whole transform, so orientation and position both pass
    // through the code under test.
    const Matrix4 view =
        Matrix4::CreateWorldToView(Matrix4::CreateTransform(camera.orientation, camera.position));

    EXPECT_EQ((std::vector<float>{camera.orientation.w, camera.orientation.x, camera.orientation.y,
                                  camera.orientation.z}),
              (std::vector<float>{1, 0, 0, 0}));
    // The identity, but for the negated camera position; the zero products keep their sign.
    const std::vector<uint32_t> expected = {kOne, 0, 0, kMinusZero,  0, kOne, 0, kMinusZero,
                                            0, 0, kOne, Bits(-10.0f), 0, 0, 0, kOne};
    EXPECT_EQ(BitsOf(view), expected);
}

TEST_F(KelvoTest, FiveFramesOfWMoveTheViewToMinusNinePointZeroZeroZeroZeroOne) {
    Camera& camera = Camera::Get();
    // The five steps must stay separate, since each subtraction rounds. Taking 1.0f from 10 at
    // once would give exactly 9, while this path ends one float step above it; steps are about
    // 0.00000095 wide there.
    for (int frame = 0; frame < 5; ++frame) {
        camera.position.z -= 0.2f;
    }
    const Matrix4 view =
        Matrix4::CreateWorldToView(Matrix4::CreateTransform(camera.orientation, camera.position));

    EXPECT_EQ(Bits(camera.position.z), Bits(9.000001f));
    // With no rotation, element 11 is just the negated z, so the rounding error carries over
    // unchanged.
    EXPECT_EQ(Bits(view.elements[11]), Bits(-9.000001f));
}

TEST_F(KelvoTest, ObjectTransformsTranslateAndQuaternionsRotate) {
    const Matrix4 square =
        Matrix4::CreateTransform(Quaternion{1.0f, 0.0f, 0.0f, 0.0f}, Vector3{6.0f, 0.0f, -5.0f});
    // Every zero must be positive here, unlike in a view matrix, where negating a zero position
    // gives minus zero.
    EXPECT_EQ(BitsOf(square), (std::vector<uint32_t>{kOne, 0, 0, Bits(6.0f), 0, kOne, 0, 0, 0, 0,
                                                     kOne, Bits(-5.0f), 0, 0, 0, kOne}));

    // A half turn about z.
    const Matrix4 turned =
        Matrix4::CreateTransform(Quaternion{0.0f, 0.0f, 0.0f, 1.0f}, Vector3{0.0f, 0.0f, 0.0f});
    // Only the rotation block is picked, leaving out the translation at 3, 7 and 11. These are
    // float comparisons, so a zero of either sign passes.
    const float* e = turned.elements;
    EXPECT_EQ((std::vector<float>{e[0], e[1], e[2], e[4], e[5], e[6], e[8], e[9], e[10]}),
              (std::vector<float>{-1, 0, 0, 0, -1, 0, 0, 0, 1}));

    // A quarter turn about x (w = x = sqrt(1/2)) moves +y onto +z, as column vectors see it.
    const float half = std::sqrt(0.5f);
    const Matrix4 quarter =
        Matrix4::CreateTransform(Quaternion{half, half, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 0.0f});
    // With y and z zero only 2wx is left, about 2 * 0.7071 * 0.7071 = 1. The square root is
    // rounded, hence the tolerance.
    EXPECT_NEAR(quarter.elements[6], 1.0f, 1e-6f);   // e6 = 2yz + 2wx
    EXPECT_NEAR(quarter.elements[9], -1.0f, 1e-6f);  // e9 = 2yz - 2wx
}

// Inputs whose every element differs and is exact in single precision, so a wrong element, sign
// or operand shows; the expected floats were worked out by hand from the formulas.
TEST_F(KelvoTest, EveryMatrixElementFollowsItsFormula) {
    // Deliberately not unit: nothing normalises the quaternion.
    const Quaternion turned = {0.5f, 0.25f, -0.75f, 1.25f};
    const Vector3 moved = {-2.0f, 0.375f, 1.25f};
    // The upper block is no rotation, so the expected view is not a true inverse: it shows that
    // the block is transposed and the translation is multiplied by that transposed block.
    const Matrix4 primes = {{1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 0, 0, 0, 1}};
    struct Row {
        const char* name;
        Matrix4 actual;
        std::vector<float> expected;
    };
    const Row rows[] = {
        {"transform of a turned, moved object", Matrix4::CreateTransform(turned, moved),
         {-3.25f, 0.875f, 1.375f, -2.0f, -1.625f, -2.25f, -1.625f, 0.375f,
          -0.125f, -2.125f, -0.25f, 1.25f, 0, 0, 0, 1}},
        // Transposed block; translation -(1*5) - 7*17 - 19*31 and so on.
        {"view of a general camera transform", Matrix4::CreateWorldToView(primes),
         {1, 7, 19, -713, 2, 11, 23, -910, 3, 13, 29, -1135, 0, 0, 0, 1}},
        {"view of a camera moved along all three axes",
         Matrix4::CreateWorldToView(
             Matrix4::CreateTransform(Quaternion{1, 0, 0, 0}, Vector3{1.5f, -2.25f, 7.0f})),
         {1, 0, 0, -1.5f, 0, 1, 0, 2.25f, 0, 0, 1, -7.0f, 0, 0, 0, 1}},
    };
    // Float comparison again, so the plain zeros in the table also match minus zero.
    for (const Row& row : rows) {
        EXPECT_EQ(std::vector<float>(row.actual.elements, row.actual.elements + 16), row.expected)
            << row.name;
    }
}

// Gives each test a working graphics device and its own temporary folder for the shader and
// program files that MakeProgram writes.
class UploadTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kelvo-upload-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        KelvoTest::TearDown();
        // The files go first because rmdir removes only an empty folder. A file that was never
        // written just makes remove fail, which is ignored.
        for (const char* name : {"/v.glsl", "/f.glsl", "/p.program"}) {
            std::remove((folder_ + name).c_str());
        }
        rmdir(folder_.c_str());
    }
    // A linked program whose vertex shader declares and uses the given mat4 uniforms.
    ShaderProgram MakeProgram(const std::vector<std::string>& uniforms) {
        std::string declarations;
        // Each uniform is multiplied into the position because a linker may drop an unused one,
        // whose location would then be -1. An empty list still gives a valid shader.
        std::string product = "vec4(1.0)";
        for (const std::string& name : uniforms) {
            declarations += "uniform mat4 " + name + ";\n";
            product += " * " + name;
        }
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before Load reads them.
        std::ofstream(folder_ + "/v.glsl")
            << declarations << "void main() { gl_Position = " << product << "; }\n";
        std::ofstream(folder_ + "/f.glsl") << "void main() {}\n";
        // The record is the vertex shader's path, a zero byte, the fragment shader's path, a zero
        // byte and one last byte; binary mode keeps these bytes as written.
        std::ofstream(folder_ + "/p.program", std::ios::binary)
            << folder_ + "/v.glsl" << '\0' << folder_ + "/f.glsl" << '\0' << '\x06';
        ShaderProgram program = {};
        program.Load((folder_ + "/p.program").c_str());
        return program;
    }
    std::string folder_;
};

TEST_F(UploadTest, SendsTheObjectTheCameraAndTheProjectionInThatOrder) {
    // Declared in the reverse of the upload order, so uploads that merely followed the
    // declarations would fail.
    ShaderProgram program = MakeProgram(
        {"g_transform_viewToScreen", "g_transform_worldToView", "g_transform_localToWorld"});
    ASSERT_TRUE(fake::IsProgramLinked(program.programId));
    // glUniform calls act on the program in use, so it must be bound before the upload.
    program.Bind();
    Camera::Get().position.x = -0.2f;
    // Drops the calls made by loading and binding, so the list below must hold the three uploads
    // and nothing else.
    fake::ClearCalls();

    program.UploadTransforms(Vector3{6.0f, 0.0f, -5.0f});

    EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"glUniformMatrix4fv", "glUniformMatrix4fv",
                                                           "glUniformMatrix4fv"}));
    const std::vector<fake::UniformUpload>& uploads = fake::UniformUploads();
    // Stops the test here if the count is wrong, as the loops below index three entries.
    ASSERT_EQ(uploads.size(), 3u);
    const Matrix4 expected[] = {
        Matrix4::CreateTransform(Quaternion{1, 0, 0, 0}, Vector3{6.0f, 0.0f, -5.0f}),
        Matrix4::CreateWorldToView(
            Matrix4::CreateTransform(Quaternion{1, 0, 0, 0}, Vector3{-0.2f, 0.0f, 10.0f})),
        Matrix4::CreateViewToScreen()};
    const GLint locations[] = {program.localToWorldLocation, program.worldToViewLocation,
                               program.viewToScreenLocation};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(uploads[i].location, locations[i]);
        EXPECT_EQ(uploads[i].count, 1);
        EXPECT_EQ(uploads[i].values,
                  std::vector<float>(expected[i].elements, expected[i].elements + 16));
    }
    // Each matrix is what its uniform now holds.
    const char* names[] = {"g_transform_localToWorld", "g_transform_worldToView",
                           "g_transform_viewToScreen"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fake::UniformValueOf(program.programId, names[i]), uploads[i].values) << names[i];
    }
    // Untransposed, each stored row becomes a column of the shader's mat4, which suits a product
    // with the vector on the left, as in MakeProgram's shader.
    EXPECT_EQ(fake::FindCall("glUniformMatrix4fv")->args[2], "0");  // not transposed
    EXPECT_EQ(uploads[1].values[3], 0.2f);  // a moved camera shows at once
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UploadTest, AMissingTransformUniformIsSentToMinusOneAndTheOthersStillArrive) {
    ShaderProgram program = MakeProgram({"g_transform_localToWorld"});
    ASSERT_TRUE(fake::IsProgramLinked(program.programId));
    // Without this, a location of -1 would let the first location check below pass for a uniform
    // that was not found.
    ASSERT_NE(program.localToWorldLocation, -1);
    program.Bind();

    program.UploadTransforms(Vector3{0.0f, 3.5f, 0.0f});

    // All three calls are still made: OpenGL silently ignores an upload to location -1, so no
    // error is raised either.
    ASSERT_EQ(fake::UniformUploads().size(), 3u);
    EXPECT_EQ(fake::UniformUploads()[0].location, program.localToWorldLocation);
    EXPECT_EQ(fake::UniformUploads()[1].location, -1);
    EXPECT_EQ(fake::UniformUploads()[2].location, -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    program.Release();
}

}  // namespace
