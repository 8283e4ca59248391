// The game's three binary data formats (mesh, material, shader program file) as plain records,
// with their encoders and bounds-checked decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MeshVertex {
    float x;
    float y;
    float z;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // three per triangle
};

struct UniformData {
    std::string name;
    float values[4];
    uint8_t valueCount;  // 1 to 4
};

struct MaterialData {
    std::string programPath;
    std::vector<UniformData> uniforms;
};

enum : uint8_t {
    kStateBlending = 1,
    kStateDepthTesting = 2,
    kStateDepthWriting = 4,
    kKnownStates = 7,
};

struct ProgramData {
    std::string vertexShaderPath;
    std::string fragmentShaderPath;
    uint8_t renderStates;
};

// Each encoder appends the file's bytes to `bytes`. The material encoder writes 0 into every
// record's location and reserved bytes and into the values past its count.
void EncodeMesh(const MeshData& mesh, std::vector<unsigned char>* bytes);
void EncodeMaterial(const MaterialData& material, std::vector<unsigned char>* bytes);
void EncodeProgram(const ProgramData& program, std::vector<unsigned char>* bytes);

// Each decoder reads nothing past the end of `bytes` and returns false with a sentence in
// `errorMessage` (if not null) when the bytes do not form a file that the readable source syntax
// can express. Content that a file may carry but that the source cannot (trailing bytes, a stored
// location, reserved bytes that are not zero) is accepted and described in `notes`, one line each.
bool DecodeMesh(const std::vector<unsigned char>& bytes, MeshData* mesh,
                std::vector<std::string>* notes, std::string* errorMessage);
bool DecodeMaterial(const std::vector<unsigned char>& bytes, MaterialData* material,
                    std::vector<std::string>* notes, std::string* errorMessage);
bool DecodeProgram(const std::vector<unsigned char>& bytes, ProgramData* program,
                   std::vector<std::string>* notes, std::string* errorMessage);
