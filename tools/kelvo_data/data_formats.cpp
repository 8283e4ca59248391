/*
 * Turns mesh, material and program records into little-endian bytes and back again. The encoders
 * build their output from the small Append helpers and check nothing, while the decoders walk a
 * ByteReader from offset 0 and stop at the first problem with a message. Vertex, index and uniform
 * counts are compared with the bytes that remain before they size a vector. The field order is
 * written out once in each direction, so a change to an encoder needs the same change in its
 * decoder. Trailing bytes are counted last, once everything else has been accepted.
 */
#include "data_formats.h"

#include <cmath>
#include <cstring>

namespace {

// Three 4-byte coordinates and four colour bytes: 12 + 4 = 16. Only the decoders use these two
// sizes, so they must be kept in step with the encoders by hand.
constexpr size_t kVertexBytes = 16;
// Location 4, reserved 4, four values 16, value count 1 and three tail bytes: 28 in all. The name
// is not part of the record.
constexpr size_t kUniformRecordBytes = 28;

// Shifts out the lowest byte first, so the result does not depend on the host's byte order: 300
// (0x12C) becomes 2C 01 00 00.
void AppendU32(uint32_t value, std::vector<unsigned char>* bytes) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes->push_back(static_cast<unsigned char>((value >> shift) & 0xFFu));
    }
}

void AppendFloat(float value, std::vector<unsigned char>* bytes) {
    uint32_t bits = 0;
    // Copies the bit pattern instead of converting the number, so ReadFloat gets the same bits
    // back, even the sign of -0. For example, 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    AppendU32(bits, bytes);
}

// The terminating NUL is the only mark of the length, so the text must not hold a NUL itself:
// ReadString would stop there and take the rest for the next field.
void AppendString(const std::string& text, std::vector<unsigned char>* bytes) {
    bytes->insert(bytes->end(), text.begin(), text.end());
    bytes->push_back(0);
}

void SetError(std::string* errorMessage, const std::string& text) {
    if (errorMessage != nullptr) {
        *errorMessage = text;
    }
}

// A cursor over the file's bytes that never reads past the end.
struct ByteReader {
    // Held by reference, so the vector must outlive the reader and must not shrink while it is in
    // use.
    const std::vector<unsigned char>& bytes;
    // Stays at or below bytes.size() because every read checks first; past it, the unsigned
    // subtraction in Remaining would wrap round to a huge number.
    size_t offset;

    size_t Remaining() const { return bytes.size() - offset; }

    // A failed read leaves both the offset and the target untouched.
    bool ReadU32(uint32_t* value) {
        if (Remaining() < 4) {
            return false;
        }
        uint32_t result = 0;
        // Goes from the highest byte down to undo AppendU32. With 2C 01 00 00 the result runs 0,
        // 0, 1, then 1 * 256 + 44 = 300.
        for (int i = 3; i >= 0; --i) {
            result = (result << 8) | bytes[offset + static_cast<size_t>(i)];
        }
        offset += 4;
        *value = result;
        return true;
    }

    bool ReadFloat(float* value) {
        uint32_t bits = 0;
        if (!ReadU32(&bits)) {
            return false;
        }
        std::memcpy(value, &bits, sizeof bits);
        return true;
    }

    bool ReadByte(uint8_t* value) {
        if (Remaining() < 1) {
            return false;
        }
        *value = bytes[offset++];
        return true;
    }

    // Takes the bytes up to the next NUL and steps over that NUL, so "ab" moves the offset by 3.
    // An immediate NUL succeeds with an empty string, which the callers reject through the
    // IsPrintable checks. Without a NUL it returns false and moves nothing.
    bool ReadString(std::string* text) {
        for (size_t end = offset; end < bytes.size(); ++end) {
            if (bytes[end] == 0) {
                text->assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
                offset = end + 1;
                return true;
            }
        }
        return false;
    }
};

std::string At(size_t offset) { return " at byte " + std::to_string(offset); }

// Counts whatever lies behind the cursor's present position, so it must be called after the last
// field has been read.
void NoteTrailingBytes(const ByteReader& reader, std::vector<std::string>* notes) {
    if (reader.Remaining() != 0 && notes != nullptr) {
        notes->push_back(std::to_string(reader.Remaining()) +
                         " byte(s) after the end of the data are ignored");
    }
}

// A path or name that the readable syntax can write back unchanged: one line, no surrounding
// blanks, no comment mark after a blank.
bool IsPrintableText(const std::string& text) {
    // The empty test has to come first, because front() and back() are undefined on an empty
    // string.
    if (text.empty() || text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
        text.back() == '\t' || text.front() == '#') {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Inner spaces pass, but an inner tab or line break fails here. Bytes from 0x80 up are
        // accepted, so UTF-8 paths survive.
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
        // Looking back one character is valid even at i = 0, since a leading '#' was refused
        // above. "a#b" passes and "a #b" does not.
        if (c == '#' && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
            return false;
        }
    }
    return true;
}

// Stricter than IsPrintableText: a name may hold no blank at all, not even inside, though a '#'
// after the first character is fine.
bool IsPrintableName(const std::string& name) {
    if (name.empty() || name.front() == '#') {
        return false;
    }
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and would count as control
        // characters without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Fields are written one by one, so padding in MeshVertex could never reach the file. Four
// vertices and six indices give 4 + 64 + 4 + 24 = 96 bytes.
void EncodeMesh(const MeshData& mesh, std::vector<unsigned char>* bytes) {
    AppendU32(static_cast<uint32_t>(mesh.vertices.size()), bytes);
    for (const MeshVertex& v : mesh.vertices) {
        AppendFloat(v.x, bytes);
        AppendFloat(v.y, bytes);
        AppendFloat(v.z, bytes);
        bytes->push_back(v.r);
        bytes->push_back(v.g);
        bytes->push_back(v.b);
        bytes->push_back(v.a);
    }
    AppendU32(static_cast<uint32_t>(mesh.indices.size()), bytes);
    for (uint32_t index : mesh.indices) {
        AppendU32(index, bytes);
    }
}

// All names come first as one run of strings and the fixed-size records follow in the same order;
// a record is tied to its name only by its position.
void EncodeMaterial(const MaterialData& material, std::vector<unsigned char>* bytes) {
    AppendString(material.programPath, bytes);
    AppendU32(static_cast<uint32_t>(material.uniforms.size()), bytes);
    for (const UniformData& uniform : material.uniforms) {
        AppendString(uniform.name, bytes);
    }
    for (const UniformData& uniform : material.uniforms) {
        AppendU32(0, bytes);  // location: looked up by the game at load
        AppendU32(0, bytes);  // reserved
        // Four slots are written whatever the count is: a uniform with 2 values stores those two
        // and then 0.0 twice.
        for (uint8_t i = 0; i < 4; ++i) {
            AppendFloat(i < uniform.valueCount ? uniform.values[i] : 0.0f, bytes);
        }
        bytes->push_back(uniform.valueCount);
        // Fills the record up to its 28 bytes, so that the next one starts where DecodeMaterial
        // expects it.
        bytes->insert(bytes->end(), 3, 0);
    }
}

void EncodeProgram(const ProgramData& program, std::vector<unsigned char>* bytes) {
    AppendString(program.vertexShaderPath, bytes);
    AppendString(program.fragmentShaderPath, bytes);
    bytes->push_back(program.renderStates);
}

// The mesh is filled while the bytes are being checked, so after a false result it may be partly
// changed and should not be used. A mesh with no vertices is accepted if it has no indices either.
bool DecodeMesh(const std::vector<unsigned char>& bytes, MeshData* mesh,
                std::vector<std::string>* notes, std::string* errorMessage) {
    ByteReader reader{bytes, 0};
    uint32_t vertexCount = 0;
    if (!reader.ReadU32(&vertexCount)) {
        SetError(errorMessage, "the file is too short for its vertex count (" +
                                   std::to_string(bytes.size()) + " bytes, 4 needed)");
        return false;
    }
    // Divides the remaining bytes instead of multiplying the count, which could overflow where
    // size_t has 32 bits. With 40 bytes left, 40 / 16 = 2, so a count of 3 is refused before
    // reserve can ask for memory.
    if (reader.Remaining() / kVertexBytes < vertexCount) {
        SetError(errorMessage, "the file is too short for its " + std::to_string(vertexCount) +
                                   " vertices of 16 bytes" + At(4));
        return false;
    }
    mesh->vertices.clear();
    mesh->vertices.reserve(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        MeshVertex v{};
        const size_t start = reader.offset;
        // The results of these reads are not tested because the check above has already made sure
        // of 16 bytes for each vertex.
        reader.ReadFloat(&v.x);
        reader.ReadFloat(&v.y);
        reader.ReadFloat(&v.z);
        reader.ReadByte(&v.r);
        reader.ReadByte(&v.g);
        reader.ReadByte(&v.b);
        reader.ReadByte(&v.a);
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            SetError(errorMessage, "vertex " + std::to_string(i) +
                                       " has a coordinate that is not a finite number" +
                                       At(start));
            return false;
        }
        mesh->vertices.push_back(v);
    }
    const size_t indexCountOffset = reader.offset;
    uint32_t indexCount = 0;
    if (!reader.ReadU32(&indexCount)) {
        SetError(errorMessage, "the file ends before its index count" + At(indexCountOffset));
        return false;
    }
    // The same division guard as for the vertices, with 4 bytes per index; it must precede both
    // the reserve and the unchecked reads below.
    if (reader.Remaining() / 4 < indexCount) {
        SetError(errorMessage, "the file is too short for its " + std::to_string(indexCount) +
                                   " indices" + At(reader.offset));
        return false;
    }
    if (indexCount % 3 != 0) {
        SetError(errorMessage, "the index count " + std::to_string(indexCount) +
                                   " is not a whole number of triangles" + At(indexCountOffset));
        return false;
    }
    mesh->indices.clear();
    mesh->indices.reserve(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        const size_t start = reader.offset;
        uint32_t index = 0;
        reader.ReadU32(&index);
        // The highest valid index is vertexCount - 1, so with 4 vertices an index of 3 passes and
        // 4 fails.
        if (index >= vertexCount) {
            SetError(errorMessage, "index " + std::to_string(i) + " is " +
                                       std::to_string(index) + ", not below the vertex count " +
                                       std::to_string(vertexCount) + At(start));
            return false;
        }
        mesh->indices.push_back(index);
    }
    NoteTrailingBytes(reader, notes);
    return true;
}

bool DecodeMaterial(const std::vector<unsigned char>& bytes, MaterialData* material,
                    std::vector<std::string>* notes, std::string* errorMessage) {
    ByteReader reader{bytes, 0};
    if (!reader.ReadString(&material->programPath)) {
        SetError(errorMessage, "the program path has no terminating NUL before the end of the file");
        return false;
    }
    if (!IsPrintableText(material->programPath)) {
        SetError(errorMessage, "the program path is empty or holds characters a source line cannot");
        return false;
    }
    const size_t countOffset = reader.offset;
    uint32_t uniformCount = 0;
    if (!reader.ReadU32(&uniformCount)) {
        SetError(errorMessage, "the file ends before its uniform count" + At(countOffset));
        return false;
    }
    // Every uniform needs at least its name's NUL and its record.
    if (reader.Remaining() / (kUniformRecordBytes + 1) < uniformCount) {
        SetError(errorMessage, "the file is too short for its " + std::to_string(uniformCount) +
                                   " uniforms" + At(countOffset));
        return false;
    }
    // The value-initialised element zeroes the numbers, and assign replaces any uniforms the
    // caller's record already had.
    material->uniforms.assign(uniformCount, UniformData{});
    for (uint32_t i = 0; i < uniformCount; ++i) {
        const size_t start = reader.offset;
        if (!reader.ReadString(&material->uniforms[i].name)) {
            SetError(errorMessage, "the name of uniform " + std::to_string(i) +
                                       " has no terminating NUL before the end of the file" +
                                       At(start));
            return false;
        }
        if (!IsPrintableName(material->uniforms[i].name)) {
            SetError(errorMessage, "the name of uniform " + std::to_string(i) +
                                       " is empty or holds blanks or control characters" +
                                       At(start));
            return false;
        }
    }
    // The earlier check allowed one byte per name, and real names use more, so the records need
    // their own check. One uniform with 29 bytes left passes the first test, but the name "ab"
    // takes 3 of them and the remaining 26 cannot hold a record.
    if (reader.Remaining() / kUniformRecordBytes < uniformCount) {
        SetError(errorMessage, "the file is too short for its " + std::to_string(uniformCount) +
                                   " uniform records of 28 bytes" + At(reader.offset));
        return false;
    }
    for (uint32_t i = 0; i < uniformCount; ++i) {
        UniformData& uniform = material->uniforms[i];
        const size_t start = reader.offset;
        uint32_t location = 0;
        uint32_t reserved = 0;
        reader.ReadU32(&location);
        reader.ReadU32(&reserved);
        for (float& value : uniform.values) {
            reader.ReadFloat(&value);
        }
        reader.ReadByte(&uniform.valueCount);
        uint8_t tail[3] = {0, 0, 0};
        for (uint8_t& b : tail) {
            reader.ReadByte(&b);
        }
        // Must come before the loop below, which uses the count to index the four values. The
        // count lies behind location, reserved and values, at 4 + 4 + 16 = 24 bytes into the
        // record.
        if (uniform.valueCount < 1 || uniform.valueCount > 4) {
            SetError(errorMessage, "uniform '" + uniform.name + "' has a value count of " +
                                       std::to_string(uniform.valueCount) +
                                       ", not 1 to 4" + At(start + 24));
            return false;
        }
        // Only the values in use must be finite; odd content in the others leads to a note, not a
        // failure.
        for (uint8_t k = 0; k < uniform.valueCount; ++k) {
            if (!std::isfinite(uniform.values[k])) {
                SetError(errorMessage, "uniform '" + uniform.name +
                                           "' has a value that is not a finite number" +
                                           At(start + 8 + 4u * k));
                return false;
            }
        }
        if (notes != nullptr) {
            if (location != 0) {
                notes->push_back("uniform '" + uniform.name +
                                 "' stores a location, which the game replaces at load");
            }
            bool unusedSet = reserved != 0 || tail[0] != 0 || tail[1] != 0 || tail[2] != 0;
            for (uint8_t k = uniform.valueCount; k < 4; ++k) {
                // The sign bit is tested as well because -0.0 compares equal to 0.0 although its
                // bytes are not all zero. A NaN is caught by the comparison, being unequal to
                // everything.
                unusedSet = unusedSet || uniform.values[k] != 0.0f ||
                            std::signbit(uniform.values[k]);
            }
            if (unusedSet) {
                notes->push_back("uniform '" + uniform.name +
                                 "' has reserved bytes or unused values that are not zero");
            }
        }
    }
    NoteTrailingBytes(reader, notes);
    return true;
}

bool DecodeProgram(const std::vector<unsigned char>& bytes, ProgramData* program,
                   std::vector<std::string>* notes, std::string* errorMessage) {
    ByteReader reader{bytes, 0};
    if (!reader.ReadString(&program->vertexShaderPath)) {
        SetError(errorMessage,
                 "the vertex shader path has no terminating NUL before the end of the file");
        return false;
    }
    const size_t fragmentOffset = reader.offset;
    if (!reader.ReadString(&program->fragmentShaderPath)) {
        SetError(errorMessage,
                 "the fragment shader path has no terminating NUL before the end of the file" +
                     At(fragmentOffset));
        return false;
    }
    const size_t statesOffset = reader.offset;
    if (!reader.ReadByte(&program->renderStates)) {
        SetError(errorMessage, "the file ends before its render-state byte" + At(statesOffset));
        return false;
    }
    // Checked after all three fields have been read, so a truncated file is reported as such
    // before its paths are judged.
    if (!IsPrintableText(program->vertexShaderPath) ||
        !IsPrintableText(program->fragmentShaderPath)) {
        SetError(errorMessage, "a shader path is empty or holds characters a source line cannot");
        return false;
    }
    // Any bit outside the mask 7 survives the operation: 5 gives 0 and passes, while 9 leaves 8
    // and is refused.
    if ((program->renderStates & ~kKnownStates) != 0) {
        SetError(errorMessage, "the render-state byte " + std::to_string(program->renderStates) +
                                   " has bits other than 1, 2 and 4" + At(statesOffset));
        return false;
    }
    NoteTrailingBytes(reader, notes);
    return true;
}
