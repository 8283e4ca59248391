// Materials: the file's names and records, the program it names, the uniform look-ups, applying
// the values, changing one, and every shape of file that is refused.
#include "graphics/material.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

// The tests build material files byte by byte in a temporary folder, load them through Material
// into a ShaderProgram over a recorded OpenGL, and check the records, the uploads and the debug
// text. A file holds the shader program's path and a NUL, a 32-bit uniform count, all the names
// with a NUL after each, then the fixed-size records in the same order. The fixture brings up the
// graphics device and gives the material its program before any load, and the program has to be
// bound before the values are applied. A Record is one uniform as the file is to state it, right
// or wrong.
struct Record {
    std::string name;
    int32_t fileLocation;
    std::vector<float> values;  // up to four
    uint8_t valueCount;
};

// The size is passed along, so zero bytes inside the data don't end the string.
std::string Bytes(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// The bytes are in the machine's own order: on a little-endian one, 1 becomes 01 00 00 00.
std::string Uint32(uint32_t value) {
    return Bytes(&value, sizeof(value));
}

// The record is the memory image of MaterialUniform, so a change to that struct's layout changes
// the file format these tests write.
std::string RecordBytes(const Record& record) {
    MaterialUniform uniform;
    std::memset(&uniform, 0xAB, sizeof(uniform));  // the reserved bytes carry anything
    uniform.location = record.fileLocation;
    for (size_t i = 0; i < 4; ++i) {
        // Values that are not given become zero: {0.5f} is written as 0.5, 0, 0, 0.
        uniform.values[i] = i < record.values.size() ? record.values[i] : 0.0f;
    }
    // The count is written as given, whatever the number of values, so a test can store a count of
    // 0 or 7.
    uniform.valueCount = record.valueCount;
    return Bytes(&uniform, sizeof(uniform));
}

// Gives each test its own folder of shader and program files, and a material that points at
// program_. Files must be made through Write, or they outlive the test.
class MaterialTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(kelvo_test::BringUpGraphicsDevice());

        char pattern[] = "/tmp/kelvo-material-XXXXXX";
        // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array
        // and not a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        Write("vertex.glsl",
              "uniform mat4 g_transform_localToWorld;\nuniform vec4 tint;\n"
              "void main() { gl_Position = tint * g_transform_localToWorld; }\n");
        // unused is declared only: the driver drops it.
        Write("fragment.glsl",
              "uniform float fade;\nuniform vec2 offset;\nuniform vec3 shade;\n"
              "uniform float unused;\nout vec4 colour;\n"
              "void main() { colour = vec4(offset, fade, 1.0) + vec4(shade, 0.0); }\n");
        // Without a main function the program made from this shader can't link.
        Write("nomain.glsl", "uniform float fade;\n");
        // The NULs are added as characters, because appending the literal "\0" would add nothing.
        Write("good.program", Folder("vertex.glsl") + '\0' + Folder("fragment.glsl") + '\0' + '\x07');
        Write("unlinkable.program",
              Folder("vertex.glsl") + '\0' + Folder("nomain.glsl") + '\0' + '\x07');
        material_.program = &program_;
        // Bringing up the device makes calls of its own. From here on the log counts only what the
        // test does.
        fake::ClearCalls();
    }

    void TearDown() override {
        program_.Release();
        KelvoTest::TearDown();
        for (const std::string& file : written_) {
            std::remove(file.c_str());
        }
        // rmdir takes only an empty folder, so the files have to go first.
        rmdir(folder_.c_str());
    }

    std::string Folder(const std::string& name) const { return folder_ + "/" + name; }

    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is returned.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Folder(name);
        std::ofstream(path, std::ios::binary) << bytes;
        // A name written twice is listed twice. The second removal then finds no file, which does
        // no harm.
        written_.push_back(path);
        return path;
    }

    // All names come before the first record. For the single uniform "fade", the path and its NUL
    // are followed by 4 bytes of count, 5 of name and 28 of record.
    std::string MaterialBytes(const std::string& program, const std::vector<Record>& records) {
        std::string bytes = Folder(program) + '\0' + Uint32(static_cast<uint32_t>(records.size()));
        for (const Record& record : records) {
            bytes += record.name + '\0';
        }
        for (const Record& record : records) {
            bytes += RecordBytes(record);
        }
        return bytes;
    }

    std::string folder_;
    std::vector<std::string> written_;
    // Zeroed, so a programId of 0 means that no program has been loaded.
    ShaderProgram program_ = {};
    Material material_ = {};
};

TEST_F(MaterialTest, LoadsNamesRecordsAndProgramAndLooksUpEveryLocation) {
    const std::string path = Write(
        "good.material",
        MaterialBytes("good.program", {{"tint", 777, {1, 2, 3, 4}, 4},
                                       {"fade", -5, {0.5f}, 1},
                                       {"", 3, {9}, 1},
                                       {"missing", 0, {7}, 1},
                                       {"unused", 4, {6}, 1}}) +
            "trailing bytes mean nothing");

    // The locations in the file (777, -5, 3, 0, 4) are deliberately meaningless, and the bytes
    // after the last record must not make the load fail.
    ASSERT_TRUE(material_.Load(path.c_str()));

    EXPECT_EQ(material_.uniformCount, 5u);
    EXPECT_EQ(material_.uniformNames,
              (std::vector<std::string>{"tint", "fade", "", "missing", "unused"}));
    ASSERT_TRUE(fake::IsProgramLinked(program_.programId));
    // The file's locations are replaced by the program's; names it lacks or dropped get -1.
    EXPECT_EQ(material_.uniforms[0].location, fake::UniformLocationOf(program_.programId, "tint"));
    EXPECT_EQ(material_.uniforms[1].location, fake::UniformLocationOf(program_.programId, "fade"));
    EXPECT_NE(material_.uniforms[0].location, -1);
    EXPECT_NE(material_.uniforms[1].location, -1);
    // Two different locations show that the look-up really went by name.
    EXPECT_NE(material_.uniforms[0].location, material_.uniforms[1].location);
    EXPECT_EQ(material_.uniforms[2].location, -1);
    EXPECT_EQ(material_.uniforms[3].location, -1);
    EXPECT_EQ(material_.uniforms[4].location, -1);
    EXPECT_EQ(material_.uniforms[1].values[0], 0.5f);
    EXPECT_EQ(material_.uniforms[0].valueCount, 4);
    // The look-ups follow the program's own, in record order, with no error query after them.
    const std::vector<std::string> lookups = fake::CallTextsOf({"glGetUniformLocation"});
    // Three look-ups belong to the loading of the program itself and five to the material, one per
    // record, even for the empty name.
    ASSERT_EQ(lookups.size(), 8u);
    const std::string program = std::to_string(program_.programId);
    // Skips the program's own three.
    EXPECT_EQ(std::vector<std::string>(lookups.begin() + 3, lookups.end()),
              (std::vector<std::string>{"glGetUniformLocation(" + program + ", \"tint\")",
                                        "glGetUniformLocation(" + program + ", \"fade\")",
                                        "glGetUniformLocation(" + program + ", \"\")",
                                        "glGetUniformLocation(" + program + ", \"missing\")",
                                        "glGetUniformLocation(" + program + ", \"unused\")"}));
    EXPECT_EQ(fake::CallNames().back(), "glGetUniformLocation");
    // A name the program lacks is not reported. Its location of -1 is the only sign.
    EXPECT_TRUE(fake::DebugOutput().empty());
}

TEST_F(MaterialTest, AppliesOneCallPerRecordOfOneToFourValuesAndSkipsOtherCounts) {
    const std::string path = Write(
        "apply.material",
        MaterialBytes("good.program", {{"fade", 0, {0.1f, 9, 9, 9}, 1},
                                       {"offset", 0, {0.25f, 0.5f, 0.75f, 1.0f}, 2},
                                       {"shade", 0, {1, 2, 3, 9}, 3},
                                       {"tint", 0, {1, 2, 3, 4}, 4},
                                       {"fade", 0, {5}, 0},
                                       {"fade", 0, {6}, 7},
                                       {"missing", 0, {8}, 1}}));
    ASSERT_TRUE(material_.Load(path.c_str()));
    // The glUniform calls act on the program in use, so this has to come before the values are
    // applied.
    program_.Bind();

    material_.ApplyUniforms();

    const std::vector<fake::UniformUpload>& uploads = fake::UniformUploads();
    // Seven records make five uploads: records 4 and 5, with counts of 0 and 7, are skipped.
    ASSERT_EQ(uploads.size(), 5u);
    const struct {
        const char* function;
        size_t record;
        std::vector<float> values;
    } expected[] = {{"glUniform1fv", 0, {0.1f}},
                    {"glUniform2fv", 1, {0.25f, 0.5f}},
                    {"glUniform3fv", 2, {1, 2, 3}},
                    {"glUniform4fv", 3, {1, 2, 3, 4}},
                    {"glUniform1fv", 6, {8}}};
    // The record column leads from an upload back to its record. After the two skipped ones,
    // upload 4 belongs to record 6.
    for (size_t i = 0; i < uploads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(uploads[i].function, expected[i].function);
        // This counts vectors, not floats: a vec4 is still a count of 1.
        EXPECT_EQ(uploads[i].count, 1);
        EXPECT_EQ(uploads[i].location, material_.uniforms[expected[i].record].location);
        // The 9s stored beyond a record's count must not be sent: "fade" has four values in the
        // file and sends only 0.1.
        EXPECT_EQ(uploads[i].values, expected[i].values);
    }
    EXPECT_EQ(uploads[4].location, -1);  // still sent; OpenGL ignores it
    // A call that didn't fit its uniform's type would have left GL_INVALID_OPERATION here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Every call fitted its uniform's type, so each holds its values.
    const struct {
        const char* name;
        std::vector<float> values;
    } held[] = {{"fade", {0.1f}}, {"offset", {0.25f, 0.5f}}, {"shade", {1, 2, 3}},
                {"tint", {1, 2, 3, 4}}};
    // "fade" still holding 0.1 confirms that the 5 and 6 of the skipped records never reached it.
    for (const auto& uniform : held) {
        EXPECT_EQ(fake::UniformValueOf(program_.programId, uniform.name), uniform.values)
            << uniform.name;
    }
}

TEST_F(MaterialTest, AChangedValueIsWhatTheNextApplySendsAndOutOfRangeChangesAreIgnored) {
    const std::string path = Write(
        "change.material",
        MaterialBytes("good.program", {{"tint", 0, {1, 1, 1, 1}, 4}, {"fade", 0, {1.0f}, 1}}));
    ASSERT_TRUE(material_.Load(path.c_str()));
    program_.Bind();

    // The arguments are the record, the component and the new value.
    material_.SetUniformValue(1, 0, 0.5f);
    material_.SetUniformValue(0, 3, 0.25f);  // the last component
    material_.SetUniformValue(2, 0, 9.0f);   // no record 2
    material_.SetUniformValue(0, 4, 9.0f);   // no component 4
    material_.SetUniformValue(0, 5, 9.0f);   // nor 5, which would land in the next record
    // The largest index guards against arithmetic that wraps: 0xFFFFFFFF + 1 is 0 in 32 bits, so a
    // bound tested that way would let it through.
    material_.SetUniformValue(0xFFFFFFFF, 3, 9.0f);
    EXPECT_TRUE(fake::UniformUploads().empty());  // a change makes no OpenGL call
    material_.ApplyUniforms();

    ASSERT_EQ(fake::UniformUploads().size(), 2u);
    // Only component 3 differs from the file. The ignored changes left no trace in either record.
    EXPECT_EQ(fake::UniformUploads()[0].values, (std::vector<float>{1, 1, 1, 0.25f}));
    EXPECT_EQ(fake::UniformUploads()[1].values, (std::vector<float>{0.5f}));
    EXPECT_EQ(fake::UniformValueOf(program_.programId, "fade"), std::vector<float>{0.5f});
}

TEST_F(MaterialTest, ZeroUniformsLoadAndApplyNothing) {
    const std::string path = Write("none.material", MaterialBytes("good.program", {}));

    // The file ends right after its count, and that is a complete material.
    ASSERT_TRUE(material_.Load(path.c_str()));
    program_.Bind();
    material_.ApplyUniforms();

    EXPECT_EQ(material_.uniformCount, 0u);
    EXPECT_TRUE(fake::UniformUploads().empty());
    EXPECT_EQ(fake::CountCalls("glGetUniformLocation"), 3);  // the program's own three
}

TEST_F(MaterialTest, AProgramThatDidNotLinkStillLoadsTheMaterialWithEveryLocationMinusOne) {
    const std::string path =
        Write("unlinked.material", MaterialBytes("unlinkable.program", {{"fade", 0, {1}, 1}}));

    // A failed link is reported in the debug output and not by the return value, so a caller can't
    // learn of it from Load.
    EXPECT_TRUE(material_.Load(path.c_str()));

    EXPECT_FALSE(fake::IsProgramLinked(program_.programId));
    EXPECT_EQ(material_.uniforms[0].location, -1);
    EXPECT_EQ(material_.uniforms[0].valueCount, 1);  // the record is taken all the same
    EXPECT_EQ(material_.uniforms[0].values[0], 1.0f);
    // The look-up on a program that did not link leaves its error for the next reader.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // The link's message is the only one. The material adds none of its own.
    EXPECT_EQ(fake::DebugOutput(),
              std::vector<std::string>{
                  "The program failed to link:\nerror: fragment shader lacks `main'\n"});
}

TEST_F(MaterialTest, RefusesFilesThatDoNotHoldWhatTheyPromise) {
    const std::string program = Folder("good.program") + '\0';
    const std::string oneName = program + Uint32(1) + "fade" + '\0';
    // The expected message is the file's path followed by problem, so each row also pins down
    // which check refuses it.
    struct Row {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    // A uniform needs at least 29 bytes, a NUL for an empty name and a 28-byte record. Two
    // uniforms need 58, so the rows with 58 bytes after the count pass the size check and fail at
    // a name. In the last row "fade" and its NUL leave 27 bytes, one short of a record.
    const Row rows[] = {
        {"empty.material", "", "has no NUL after its shader program path"},
        {"onebyte.material", "x", "has no NUL after its shader program path"},
        {"nonul.material", "data/x.program", "has no NUL after its shader program path"},
        // An empty path: the count starts right after the first byte.
        {"nopath.material", std::string(1, '\0') + Uint32(1) + "fade" + '\0' + std::string(27, '\0'),
         "is too short for the records of its 1 uniforms"},
        {"nocount.material", program + "\x01\x00", "is too short to hold its uniform count"},
        {"huge.material", program + Uint32(0xFFFFFFFF), "is too short for its 4294967295 uniforms"},
        // One byte short of a NUL and a record.
        {"least.material", program + Uint32(1) + std::string(28, '\0'),
         "is too short for its 1 uniforms"},
        {"names.material", program + Uint32(2) + std::string(58, 'n'),
         "ends inside the name of uniform 0"},
        // The first name takes every byte that is left.
        {"lastname.material", program + Uint32(2) + std::string(57, 'n') + '\0',
         "ends inside the name of uniform 1"},
        {"records.material", oneName + std::string(27, '\0'),
         "is too short for the records of its 1 uniforms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Write(row.name, row.bytes);
        // The messages pile up over the rows, so one more than before means exactly one per
        // refusal.
        const size_t messagesBefore = fake::DebugOutput().size();
        // A fresh material for each row, so the empty state checked below can't be left over from
        // another load.
        Material material = {};
        material.program = &program_;

        EXPECT_FALSE(material.Load(path.c_str()));

        ASSERT_EQ(fake::DebugOutput().size(), messagesBefore + 1);
        EXPECT_EQ(fake::DebugOutput().back(), "The material file \"" + path + "\" " + row.problem);
        EXPECT_EQ(material.uniformCount, 0u);
        // A refusal must not leave a count without its records, since later calls would go by that
        // count.
        EXPECT_TRUE(material.uniforms.empty());
    }
    const std::string missing = Folder("missing.material");
    EXPECT_FALSE(material_.Load(missing.c_str()));
    EXPECT_EQ(fake::DebugOutput().back(),
              "The material file \"" + missing + "\" could not be opened");
    // Files the system lists as regular but that cannot be read whole: one refuses to seek to
    // its end, the other claims more bytes than it holds. Nothing of them is kept.
    for (const char* unreadable : {"/proc/self/status", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(unreadable);
        // Makes sure that the refusal below comes from the reading and not from the kind of file.
        ASSERT_TRUE(std::filesystem::is_regular_file(unreadable));
        EXPECT_FALSE(material_.Load(unreadable));
        EXPECT_EQ(fake::DebugOutput().back(),
                  "The material file \"" + std::string(unreadable) + "\" could not be read");
        EXPECT_TRUE(material_.fileBytes.empty());
    }
    // A file larger than the heap can give is refused the same way, and nothing of it kept.
    const std::string huge = Write("huge.material", "");
    // Growing the empty file to 1 GiB (1 << 30 bytes) saves writing that much data.
    std::filesystem::resize_file(huge, uintmax_t{1} << 30);
    // Requests of 1 GiB and more fail, while smaller ones, such as those for the message, still
    // succeed.
    fake::FailAllocationsFrom(size_t{1} << 30);
    EXPECT_FALSE(material_.Load(huge.c_str()));
    // Zero turns the failures off again, before the loads that follow.
    fake::FailAllocationsFrom(0);
    EXPECT_EQ(fake::DebugOutput().back(),
              "The material file \"" + huge + "\" is too large to read");
    EXPECT_TRUE(material_.fileBytes.empty());
    Material noProgram = {};
    // The file itself is in order, so the absent program is the only possible reason for the
    // refusal.
    const std::string good = Write("good.material", MaterialBytes("good.program", {}));
    EXPECT_FALSE(noProgram.Load(good.c_str()));
    EXPECT_EQ(fake::DebugOutput().back(),
              "The material file \"" + good + "\" has no shader program to load into");
    // Nothing of a refused file reaches OpenGL.
    EXPECT_EQ(fake::CountCalls("glCreateProgram"), 0);
    // Even the row that fails only at its records leaves the program unloaded, so the file is
    // checked to its end before the program is touched.
    EXPECT_EQ(program_.programId, 0u);
}

}  // namespace
