// A shader program with a table of named uniform values, read from a material file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/shader_program.h"

struct MaterialUniform {
    GLint location;  // looked up at load; the file's value is never used
    uint32_t reserved0;
    float values[4];
    uint8_t valueCount;  // 1 to 4 values form the uniform; other counts send nothing
    uint8_t reserved1[3];
};
static_assert(sizeof(MaterialUniform) == 28, "a uniform record is 28 bytes in the file");

struct Material {
    ShaderProgram* program;
    std::vector<std::string> uniformNames;
    std::vector<unsigned char> fileBytes;  // the whole file; the program path is at its start
    uint32_t uniformCount;
    std::vector<MaterialUniform> uniforms;

    // True whenever the file was read, whatever became of the program's build.
    bool Load(const char* path);
    // Sends every record's values to the program in use.
    void ApplyUniforms();
    // Stores one component of one record; makes no OpenGL call.
    void SetUniformValue(uint32_t uniformIndex, uint32_t valueIndex, float value);
};
