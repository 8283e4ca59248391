// The data tool's library: source parsing, the shape generators, encoding and the checked
// decoding of damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data_formats.h"
#include "shapes.h"
#include "source_text.h"

namespace {

// The mesh's float coordinates convert to double exactly, so the cross products and centres below
// add little rounding of their own.
struct Vec {
    double x, y, z;
};

// Uses at(), so an index past the vertices throws and fails the test instead of reading outside
// the vector. The triangle helpers read the index list unchecked, so their t must stay below
// indices.size() / 3.
Vec Position(const MeshData& mesh, uint32_t index) {
    const MeshVertex& v = mesh.vertices.at(index);
    return Vec{v.x, v.y, v.z};
}

// The (unnormalised) normal of triangle t, by the right-hand rule over its index order.
Vec TriangleNormal(const MeshData& mesh, size_t t) {
    const Vec a = Position(mesh, mesh.indices[3 * t]);
    const Vec b = Position(mesh, mesh.indices[3 * t + 1]);
    const Vec c = Position(mesh, mesh.indices[3 * t + 2]);
    const Vec u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec v{c.x - a.x, c.y - a.y, c.z - a.z};
    // The cross product of the two edges from corner a. For (0,0,0), (1,0,0), (0,1,0) it is
    // (0,0,1): corners that run counter-clockwise as seen from +z face +z. A triangle without area
    // gives a zero vector, which the strict checks in the tests below also refuse.
    return Vec{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

Vec TriangleCentre(const MeshData& mesh, size_t t) {
    const Vec a = Position(mesh, mesh.indices[3 * t]);
    const Vec b = Position(mesh, mesh.indices[3 * t + 1]);
    const Vec c = Position(mesh, mesh.indices[3 * t + 2]);
    return Vec{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}

// A failed parse is recorded with EXPECT, since ASSERT needs a function that returns void. The
// test then goes on with whatever mesh there is, which is why most callers assert the sizes before
// they index into it.
MeshData ParseMesh(const std::string& text) {
    MeshData mesh;
    std::string error;
    EXPECT_TRUE(ParseMeshSource(text, "test.mesh.txt", &mesh, &error)) << error;
    return mesh;
}

TEST(Shapes, SphereTrianglesAllFaceOutwardAndVerticesLieOnTheRadius) {
    // The values are the radius, 16 rings, 24 segments and the colour. 16 bands from pole to pole
    // have 15 rings of vertices between them, which makes 362 vertices.
    const MeshData mesh = ParseMesh("sphere 0.25 16 24 200 100 50\n");
    // Two poles and 15 rings of 24; 24 triangles per cap and 2 * 24 per band between rings.
    ASSERT_EQ(mesh.vertices.size(), 2u + 15u * 24u);
    // 48 triangles in the two caps and 14 * 48 = 672 between the rings make 720, so 2160 indices.
    ASSERT_EQ(mesh.indices.size(), 3u * (2u * 24u + 14u * 2u * 24u));
    for (size_t t = 0; t < mesh.indices.size() / 3; ++t) {
        const Vec n = TriangleNormal(mesh, t);
        const Vec c = TriangleCentre(mesh, t);
        // The sphere is centred on the origin, so a triangle's centre is itself the outward
        // direction. A positive dot product means that the normal points the same way.
        EXPECT_GT(n.x * c.x + n.y * c.y + n.z * c.z, 0.0) << "triangle " << t << " faces inwards";
    }
    for (const MeshVertex& v : mesh.vertices) {
        // The vertices come from rounded float arithmetic, so the radius is compared with a
        // tolerance.
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.25, 1e-6);
        EXPECT_EQ(v.a, 255);
    }
}

TEST(Shapes, SphereIsLitFromTheUpperLeftFront) {
    const MeshData mesh = ParseMesh("sphere 1 16 24 200 100 50\n");
    // The brightest vertex faces the light, the darkest gets the ambient share only.
    const MeshVertex* brightest = &mesh.vertices[0];
    // Red stands for the brightness, as the light scales the colour's channels together. Among
    // equal vertices the strict comparisons keep the first one.
    const MeshVertex* darkest = &mesh.vertices[0];
    for (const MeshVertex& v : mesh.vertices) {
        if (v.r > brightest->r) brightest = &v;
        if (v.r < darkest->r) darkest = &v;
    }
    EXPECT_LT(brightest->x, 0.0f);
    EXPECT_GT(brightest->y, 0.0f);
    EXPECT_GT(brightest->z, 0.0f);
    // The vertices lie on a grid of rings and segments, so none has to sit exactly in the light's
    // direction; hence a bound and not an exact 200.
    EXPECT_GE(brightest->r, 195);  // close to the full 200 at the light's direction
    EXPECT_EQ(darkest->r, 70);     // 200 * 0.35
    // The same ambient share for green: 100 * 0.35.
    EXPECT_EQ(darkest->g, 35);
}

TEST(Shapes, QuadFacesPlusZWhicheverWayItsCornersAreGiven) {
    // The values are two opposite corners (x y x y), then z, then the four colour values. The
    // second text names the same rectangle with its corners exchanged, so both must pass the same
    // checks.
    for (const char* text : {"quad -1 -2 3 4 0.5 1 2 3 4\n", "quad 3 4 -1 -2 0.5 1 2 3 4\n"}) {
        const MeshData mesh = ParseMesh(text);
        // The two triangles share the four corners, hence 4 vertices for 6 indices.
        ASSERT_EQ(mesh.vertices.size(), 4u);
        ASSERT_EQ(mesh.indices.size(), 6u);
        for (size_t t = 0; t < 2; ++t) {
            const Vec n = TriangleNormal(mesh, t);
            EXPECT_GT(n.z, 0.0) << text;
            // Exact zero is right here: all corners have the same z, so both edges have a z part
            // of 0 and the products for x and y vanish.
            EXPECT_EQ(n.x, 0.0);
            EXPECT_EQ(n.y, 0.0);
        }
        // Start values far outside the quad, so the first vertex replaces them all.
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const MeshVertex& v : mesh.vertices) {
            minX = std::fmin(minX, v.x);
            maxX = std::fmax(maxX, v.x);
            minY = std::fmin(minY, v.y);
            maxY = std::fmax(maxY, v.y);
            EXPECT_EQ(v.z, 0.5f);
            EXPECT_EQ(v.a, 4);
        }
        EXPECT_EQ(minX, -1.0f);
        EXPECT_EQ(maxX, 3.0f);
        EXPECT_EQ(minY, -2.0f);
        EXPECT_EQ(maxY, 4.0f);
    }
}

TEST(Shapes, BoxFacesOutwardWithItsFrontBrightestAndExactCorners) {
    // Two opposite corners, with x and z given high value first and y low value first, so the
    // generator has to sort each axis for itself to face outwards.
    const MeshData mesh = ParseMesh("box 0.5 -2.5 0.5 -0.5 6 -0.5 200 200 200\n");
    // Each of the 6 faces has 4 vertices of its own instead of sharing the box's 8 corners,
    // because a corner needs a different shade on each face. Two triangles per face make 36
    // indices.
    ASSERT_EQ(mesh.vertices.size(), 24u);
    ASSERT_EQ(mesh.indices.size(), 36u);
    // The box is not centred on the origin: its middle height is (-2.5 + 6) / 2 = 1.75. The
    // outward direction must be taken from this point.
    const Vec centre{0.0, 1.75, 0.0};
    for (size_t t = 0; t < 12; ++t) {
        const Vec n = TriangleNormal(mesh, t);
        const Vec c = TriangleCentre(mesh, t);
        EXPECT_GT(n.x * (c.x - centre.x) + n.y * (c.y - centre.y) + n.z * (c.z - centre.z), 0.0)
            << "triangle " << t << " faces inwards";
        // One corner stands for the triangle's shade.
        const MeshVertex& first = mesh.vertices[mesh.indices[3 * t]];
        // Of the six faces only the front has a normal with positive z; for the sides, top and
        // bottom it is 0, and for the back it is negative.
        if (n.z > 0) {
            EXPECT_EQ(first.r, 200);  // the front keeps the colour
        } else {
            EXPECT_LT(first.r, 200);  // every other face is darker
        }
    }
    for (const MeshVertex& v : mesh.vertices) {
        // Exact comparison works because the corners are taken over from the text and these
        // numbers have exact float values.
        EXPECT_TRUE(v.x == -0.5f || v.x == 0.5f);
        EXPECT_TRUE(v.y == -2.5f || v.y == 6.0f);
        EXPECT_TRUE(v.z == -0.5f || v.z == 0.5f);
    }
}

// One refused source: kind picks the parser, and expected need only occur somewhere in the
// message, so a row can leave out the message's end.
struct BadSource {
    const char* kind;
    const char* text;
    const char* expected;  // part of the message, file:line included
};

TEST(SourceParsing, RefusesBadStatementsNamingFileAndLine) {
    const BadSource cases[] = {
        {"mesh", "vertex 0 0 0 1 2 3 4\ntriangle 0 0 1\n", "x.txt:2: index 1 names no vertex"},
        {"mesh", "# c\n\nvertex 0 0 0 1 2 3\n", "x.txt:3: 'vertex' takes 7 values"},
        {"mesh", "vertex 0 0 0 1 2 3 256\n", "x.txt:1: colour '256' is not a whole number"},
        {"mesh", "vertex 0 0 0 -1 2 3 4\n", "x.txt:1: colour '-1'"},
        {"mesh", "vertex 0 nan 0 1 2 3 4\n", "x.txt:1: 'nan' is not a finite number"},
        {"mesh", "vertex 0 1e39 0 1 2 3 4\n", "x.txt:1: '1e39' is not a finite number"},
        {"mesh", "vertex 0 1.5x 0 1 2 3 4\n", "x.txt:1: '1.5x' is not a finite number"},
        {"mesh", "triangle 0 1 2\n", "x.txt:1: index 0 names no vertex (0 vertices so far)"},
        {"mesh", "sphere 0.25 1 24 1 2 3\n", "x.txt:1: a sphere needs 2 to 1024 rings"},
        {"mesh", "sphere 0 16 24 1 2 3\n", "x.txt:1: the radius must be above 0"},
        {"mesh", "quad 0 0 0 1 0 1 2 3 4\n", "x.txt:1: the quad has no area"},
        {"mesh", "box 0 0 0 1 1 0 1 2 3\n", "x.txt:1: the box has no volume"},
        {"mesh", "cube 1\n", "x.txt:1: unknown statement 'cube'"},
        {"material", "uniform g_color 1\n", "x.txt:1: 'program PATH' must come before"},
        {"material", "program a\nprogram b\n", "x.txt:2: the program is already given"},
        {"material", "program a\nuniform g_color\n", "x.txt:2: 'uniform' takes a name and 1 to 4"},
        {"material", "program a\nuniform g 1 2 3 4 5\n", "x.txt:2: 'uniform' takes a name and 1 to 4"},
        {"material", "program a\nuniform g 1\nuniform g 2\n", "x.txt:3: uniform 'g' is already given on line 2"},
        {"material", "program a\nuniform g one\n", "x.txt:2: 'one' is not a finite number"},
        {"material", "# nothing\n", "x.txt: the material names no program"},
        {"program", "vertex a\nfragment b\nstates blending wobble\n", "x.txt:3: unknown state 'wobble'"},
        {"program", "vertex a\nfragment b\nstates none blending\n", "x.txt:3: unknown state 'none'"},
        {"program", "vertex a\nfragment b\nstates blending blending\n", "x.txt:3: state 'blending' is given twice"},
        {"program", "vertex a\nvertex b\n", "x.txt:2: the vertex shader is already given"},
        {"program", "vertex a\nstates none\n", "x.txt: the program needs one each"},
        {"program", "vertex\n", "x.txt:1: 'vertex' needs a path"},
    };
    for (const BadSource& c : cases) {
        std::string error;
        bool parsed = true;
        const std::string kind = c.kind;
        if (kind == "mesh") {
            MeshData mesh;
            parsed = ParseMeshSource(c.text, "x.txt", &mesh, &error);
        } else if (kind == "material") {
            MaterialData material;
            parsed = ParseMaterialSource(c.text, "x.txt", &material, &error);
        } else {
            // Anything that is neither "mesh" nor "material" ends up here, so a misspelt kind in
            // the table would be parsed as a program.
            ProgramData program;
            parsed = ParseProgramSource(c.text, "x.txt", &program, &error);
        }
        EXPECT_FALSE(parsed) << c.text;
        // Being refused is not enough: the message must also name the expected fault, or a source
        // could pass by failing for another reason.
        EXPECT_NE(error.find(c.expected), std::string::npos)
            << "source:\n" << c.text << "message: " << error;
    }
}

TEST(SourceParsing, CommentsBlanksAndPathsWithSpaces) {
    MaterialData material;
    std::string error;
    // One text mixes indentation by spaces and tab, both kinds of line end, doubled spaces and
    // comments after a statement. The single space inside the path must survive, and the # inside
    // g#1 belongs to the name because no space comes before it.
    ASSERT_TRUE(ParseMaterialSource("  # heading\r\nprogram  data/My Program.program  # c\r\n"
                                    "\tuniform g#1 0.5 -0 # after\n",
                                    "m.txt", &material, &error))
        << error;
    EXPECT_EQ(material.programPath, "data/My Program.program");
    ASSERT_EQ(material.uniforms.size(), 1u);
    EXPECT_EQ(material.uniforms[0].name, "g#1");
    EXPECT_EQ(material.uniforms[0].valueCount, 2);
    // -0 and 0 compare equal, so only the sign bit shows that the minus sign was kept.
    EXPECT_TRUE(std::signbit(material.uniforms[0].values[1]));

    ProgramData program;
    // The statements come in another order than the formatter writes them: any order is read, but
    // the output below is always vertex, fragment, states.
    ASSERT_TRUE(ParseProgramSource("states none\nfragment f\nvertex v\n", "p.txt", &program,
                                   &error))
        << error;
    EXPECT_EQ(program.renderStates, 0);
    EXPECT_EQ(FormatProgramSource(program), "vertex v\nfragment f\nstates none\n");
}

TEST(Encoding, MaterialLayoutIsPathCountNamesThenZeroedRecords) {
    // The first uniform uses one value, and the 9.0s behind it are leftovers that the encoder must
    // not write out. The second has an empty name, which the encoder accepts although the decoder
    // refuses it.
    MaterialData material{"p", {{"ab", {0.25f, 9.0f, 9.0f, 9.0f}, 1}, {"", {1, 2, 3, 4}, 4}}};
    std::vector<unsigned char> bytes;
    EncodeMaterial(material, &bytes);
    // "p" with its NUL is 2 bytes, the count 4, "ab" with its NUL 3, the empty name 1, and the two
    // records 28 each: 66 in all.
    ASSERT_EQ(bytes.size(), 2u + 4u + 3u + 1u + 2u * 28u);
    // The count is little-endian, so 2 is stored as 2, 0, 0, 0. Both names come before the first
    // record.
    const unsigned char head[] = {'p', 0, 2, 0, 0, 0, 'a', 'b', 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    const unsigned char* record = bytes.data() + sizeof head;
    float value = 0;
    // Within a record the four floats start at byte 8 and the value count is at byte 24. The copy
    // avoids reading a float through a pointer that may not be aligned.
    std::memcpy(&value, record + 8, 4);
    EXPECT_EQ(value, 0.25f);
    // Bytes 12 to 15, for example, belong to the second value, where the input holds 9.0; zero
    // there shows that values beyond the count are cleared.
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 12u, 13u, 14u, 15u, 20u, 21u, 22u, 23u, 25u,
                     26u, 27u}) {
        EXPECT_EQ(record[i], 0) << "byte " << i << " of the first record";
    }
    EXPECT_EQ(record[24], 1);
    // The second record starts 28 bytes after the first.
    EXPECT_EQ(record[28 + 24], 4);
}

TEST(Encoding, FloatsSurvivePrintingExactly) {
    // Values that a short decimal form easily loses: fractions without an exact binary value, a
    // negative zero, the smallest denormal and both ends of the normal range.
    const float values[] = {0.1f, -0.0f, 1.0f / 3.0f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                            -123456.789f, 0.45f};
    MeshData mesh;
    for (float v : values) {
        mesh.vertices.push_back(MeshVertex{v, -v, v * 0.5f, 0, 127, 128, 255});
    }
    // Indices must stay below the 8 vertices made above, or the second parse would refuse the
    // text.
    mesh.indices = {0, 1, 2, 7, 6, 5};
    MeshData again;
    std::string error;
    ASSERT_TRUE(ParseMeshSource(FormatMeshSource(mesh), "m.txt", &again, &error)) << error;
    std::vector<unsigned char> first, second;
    EncodeMesh(mesh, &first);
    EncodeMesh(again, &second);
    // Compares the encoded bytes, not the floats: a negative zero that came back as plain zero
    // would be equal as a float but differs here.
    EXPECT_EQ(first, second);
}

// Every strict prefix of a valid file is refused, and nothing reads past the buffer (the host
// build runs this under AddressSanitizer).
TEST(Decoding, EveryTruncationOfEachFormatIsRefused) {
    MeshData mesh = ParseMesh("vertex 0 0 0 1 2 3 4\nvertex 1 0 0 1 2 3 4\nvertex 0 1 0 1 2 3 4\n"
                              "triangle 0 1 2\n");
    MaterialData material{"data/x.program", {{"g_color", {1, 0, 0, 1}, 4}, {"g_fade", {1}, 1}}};
    // 7 sets all three known state bits: 1, 2 and 4.
    ProgramData program{"v.vert", "f.frag", 7};
    std::vector<unsigned char> meshBytes, materialBytes, programBytes;
    EncodeMesh(mesh, &meshBytes);
    EncodeMaterial(material, &materialBytes);
    EncodeProgram(program, &programBytes);
    // Runs from the empty file up to one byte short of the whole.
    for (size_t size = 0; size < meshBytes.size(); ++size) {
        // Each prefix gets a buffer of exactly its own size, so a read past its end leaves the
        // allocation, where AddressSanitizer can see it.
        const std::vector<unsigned char> cut(meshBytes.begin(), meshBytes.begin() + size);
        MeshData out;
        std::string error;
        EXPECT_FALSE(DecodeMesh(cut, &out, nullptr, &error)) << size << " bytes";
        EXPECT_FALSE(error.empty());
    }
    for (size_t size = 0; size < materialBytes.size(); ++size) {
        const std::vector<unsigned char> cut(materialBytes.begin(), materialBytes.begin() + size);
        MaterialData out;
        std::string error;
        EXPECT_FALSE(DecodeMaterial(cut, &out, nullptr, &error)) << size << " bytes";
        EXPECT_FALSE(error.empty());
    }
    for (size_t size = 0; size < programBytes.size(); ++size) {
        const std::vector<unsigned char> cut(programBytes.begin(), programBytes.begin() + size);
        ProgramData out;
        std::string error;
        // The longest prefix lacks just the render-state byte, so that byte cannot be optional.
        EXPECT_FALSE(DecodeProgram(cut, &out, nullptr, &error)) << size << " bytes";
        EXPECT_FALSE(error.empty());
    }
    MeshData meshOut;
    MaterialData materialOut;
    ProgramData programOut;
    // The uncut files must decode, which shows that the refusals above come from the cutting.
    // These calls also show that both the notes and the error may be null when decoding succeeds.
    EXPECT_TRUE(DecodeMesh(meshBytes, &meshOut, nullptr, nullptr));
    EXPECT_TRUE(DecodeMaterial(materialBytes, &materialOut, nullptr, nullptr));
    EXPECT_TRUE(DecodeProgram(programBytes, &programOut, nullptr, nullptr));
}

// A damaged file as raw bytes, for faults that the encoders would not produce from a parsed
// source.
struct DamagedFile {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* expected;
};

TEST(Decoding, DamagedFilesAreRefusedWithTheirFault) {
    // A mesh starts with two little-endian 32-bit counts, vertices then indices, and an index
    // takes 4 bytes. The huge counts test the size arithmetic: 0x3FFFFFFF * 4 + 8 is 0x100000004,
    // which would wrap to 4 in 32 bits and make the file seem long enough.
    const DamagedFile meshes[] = {
        {"huge vertex count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, "too short for its 4294967295 vertices"},
        {"huge index count", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F}, "too short for its 1073741823 indices"},
        {"index past the vertices", {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "index 0 is 0, not below the vertex count 0"},
        {"partial triangle", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "not a whole number of triangles"},
    };
    for (const DamagedFile& d : meshes) {
        MeshData out;
        std::string error;
        EXPECT_FALSE(DecodeMesh(d.bytes, &out, nullptr, &error)) << d.what;
        EXPECT_NE(error.find(d.expected), std::string::npos) << d.what << ": " << error;
    }
    const DamagedFile materials[] = {
        {"no NUL in the path", {'a', 'b'}, "program path has no terminating NUL"},
        {"huge uniform count", {'a', 0, 0xFF, 0xFF, 0xFF, 0xFF, 'g', 0}, "too short for its 4294967295 uniforms"},
    };
    for (const DamagedFile& d : materials) {
        MaterialData out;
        std::string error;
        EXPECT_FALSE(DecodeMaterial(d.bytes, &out, nullptr, &error)) << d.what;
        EXPECT_NE(error.find(d.expected), std::string::npos) << d.what << ": " << error;
    }
    {
        std::vector<unsigned char> bytes;
        // The encoder does not check names, so it can build this file; the refusal has to come
        // from the decoder.
        EncodeMaterial(MaterialData{"a", {{"", {1}, 1}}}, &bytes);  // an empty uniform name
        MaterialData out;
        std::string error;
        EXPECT_FALSE(DecodeMaterial(bytes, &out, nullptr, &error));
        EXPECT_NE(error.find("name of uniform 0 is empty"), std::string::npos) << error;
    }
    // A value count of 0 or 5: a record that the sources cannot write.
    for (unsigned char count : {0, 5}) {
        std::vector<unsigned char> bytes;
        EncodeMaterial(MaterialData{"a", {{"g", {1}, 1}}}, &bytes);
        // Path "a" with its NUL (2), the uniform count (4) and name "g" with its NUL (2) put the
        // record at byte 8, and its value count is 24 bytes further on, at 32.
        bytes[2 + 4 + 2 + 24] = count;
        MaterialData out;
        std::string error;
        EXPECT_FALSE(DecodeMaterial(bytes, &out, nullptr, &error));
        EXPECT_NE(error.find("value count of " + std::to_string(count)), std::string::npos)
            << error;
    }
    // The state byte 9 is 8 + 1, a known bit together with an unknown one: the decoder must refuse
    // it and not simply mask the unknown bit away.
    const DamagedFile programs[] = {
        {"one path only", {'v', 0, 'f'}, "fragment shader path has no terminating NUL"},
        {"no state byte", {'v', 0, 'f', 0}, "ends before its render-state byte"},
        {"unknown state bits", {'v', 0, 'f', 0, 9}, "has bits other than 1, 2 and 4"},
        {"empty path", {0, 'f', 0, 2}, "a shader path is empty"},
    };
    for (const DamagedFile& d : programs) {
        ProgramData out;
        std::string error;
        EXPECT_FALSE(DecodeProgram(d.bytes, &out, nullptr, &error)) << d.what;
        EXPECT_NE(error.find(d.expected), std::string::npos) << d.what << ": " << error;
    }
}

TEST(Decoding, ContentTheSourcesCannotHoldIsNotedNotLost) {
    std::vector<unsigned char> bytes;
    EncodeProgram(ProgramData{"v", "f", 2}, &bytes);
    // The program itself is complete after 5 bytes, so this one is surplus. Unlike a missing byte
    // it does not make the decoder refuse the file; it leads to a note.
    bytes.push_back(0xAB);
    ProgramData program;
    std::vector<std::string> notes;
    ASSERT_TRUE(DecodeProgram(bytes, &program, &notes, nullptr));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "1 byte(s) after the end of the data are ignored");

    bytes.clear();
    EncodeMaterial(MaterialData{"a", {{"g", {1}, 1}}}, &bytes);
    // Byte 8 is the first byte of the record, which the encoder leaves at zero.
    bytes[2 + 4 + 2] = 5;           // a stored location
    // Byte 20 lies in the second of the four values, but the uniform uses only one. The data is
    // still valid, and the note tells that something in it will not appear in a source.
    bytes[2 + 4 + 2 + 12] = 0x3F;   // an unused value
    MaterialData material;
    // Cleared so that the count below covers this decoding alone.
    notes.clear();
    ASSERT_TRUE(DecodeMaterial(bytes, &material, &notes, nullptr));
    ASSERT_EQ(notes.size(), 2u);
    // The notes follow the order of the record: the location first, then the values.
    EXPECT_NE(notes[0].find("stores a location"), std::string::npos);
    EXPECT_NE(notes[1].find("unused values"), std::string::npos);
}

}  // namespace
