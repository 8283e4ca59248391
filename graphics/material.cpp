// Material files: the shader program file's path, the uniform names and their 28-byte records.
// A file is checked whole before anything is taken from it, so that no shape of file can make
// the load read past its bytes.
#include "graphics/material.h"

#include <cstring>

#include "app/debug_output.h"
#include "graphics/file_bytes.h"
#include "graphics/gl_entry_points.h"

namespace {

bool Refuse(const char* path, const std::string& problem) {
    WriteDebugMessage("The material file \"" + std::string(path) + "\" " + problem);
    return false;
}

// Offset of the first NUL at or after start, or the size when there is none.
size_t FindNul(const std::vector<unsigned char>& bytes, size_t start) {
    if (start >= bytes.size()) {
        return bytes.size();
    }
    const void* nul = std::memchr(bytes.data() + start, 0, bytes.size() - start);
    return nul == nullptr ? bytes.size()
                          : static_cast<size_t>(static_cast<const unsigned char*>(nul) - bytes.data());
}

}  // namespace

bool Material::Load(const char* path) {
    std::string problem;
    if (!ReadWholeFile(path, fileBytes, &problem)) {
        return Refuse(path, problem);
    }
    if (program == nullptr) {
        return Refuse(path, "has no shader program to load into");
    }

    const size_t size = fileBytes.size();
    const size_t pathEnd = FindNul(fileBytes, 0);
    if (pathEnd == size) {
        return Refuse(path, "has no NUL after its shader program path");
    }
    const size_t countOffset = pathEnd + 1;
    if (size - countOffset < sizeof(uint32_t)) {
        return Refuse(path, "is too short to hold its uniform count");
    }
    uint32_t count = 0;
    std::memcpy(&count, fileBytes.data() + countOffset, sizeof(count));

    // Each uniform takes at least its name's NUL and its record: check before allocating.
    size_t cursor = countOffset + sizeof(uint32_t);
    const uint64_t leastBytes = static_cast<uint64_t>(count) * (1 + sizeof(MaterialUniform));
    if (leastBytes > size - cursor) {
        return Refuse(path, "is too short for its " + std::to_string(count) + " uniforms");
    }
    std::vector<std::string> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t nameEnd = FindNul(fileBytes, cursor);
        if (nameEnd == size) {
            return Refuse(path, "ends inside the name of uniform " + std::to_string(i));
        }
        names[i].assign(reinterpret_cast<const char*>(fileBytes.data() + cursor), nameEnd - cursor);
        cursor = nameEnd + 1;
    }
    const size_t recordBytes = static_cast<size_t>(count) * sizeof(MaterialUniform);
    if (recordBytes > size - cursor) {
        return Refuse(path, "is too short for the records of its " + std::to_string(count) +
                                " uniforms");
    }

    uniformCount = count;
    uniformNames = std::move(names);
    uniforms.resize(count);
    if (count > 0) {
        std::memcpy(uniforms.data(), fileBytes.data() + cursor, recordBytes);
    }

    // A program that fails to build is reported by the program and does not fail the material.
    program->Load(reinterpret_cast<const char*>(fileBytes.data()));

    for (uint32_t i = 0; i < uniformCount; ++i) {
        uniforms[i].location = glGetUniformLocation(program->programId, uniformNames[i].c_str());
    }
    return true;
}

void Material::ApplyUniforms() {
    for (const MaterialUniform& uniform : uniforms) {
        switch (uniform.valueCount) {
            case 1: glUniform1fv(uniform.location, 1, uniform.values); break;
            case 2: glUniform2fv(uniform.location, 1, uniform.values); break;
            case 3: glUniform3fv(uniform.location, 1, uniform.values); break;
            case 4: glUniform4fv(uniform.location, 1, uniform.values); break;
            default: break;  // not a uniform's size: nothing to send
        }
    }
}

void Material::SetUniformValue(uint32_t uniformIndex, uint32_t valueIndex, float value) {
    // Called every frame: a record or component that does not exist is ignored rather than
    // reported, so a short material file cannot flood the debugger output.
    if (uniformIndex >= uniforms.size() || valueIndex >= 4) {
        return;
    }
    uniforms[uniformIndex].values[valueIndex] = value;
}
