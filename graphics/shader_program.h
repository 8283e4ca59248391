// A linked vertex and fragment shader pair with the render states it is drawn with, described
// by a shader program file: two NUL-terminated source paths and one render-state byte.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/math.h"

enum RenderStateFlags : uint8_t {
    AlphaBlending = 1,
    DepthTesting = 2,
    DepthWriting = 4,
};

struct ShaderProgram {
    uint8_t renderStateFlags;
    GLuint programId;  // 0: none
    GLint localToWorldLocation;
    GLint worldToViewLocation;
    GLint viewToScreenLocation;

    // True once the file has been read, whether or not the build succeeded.
    bool Load(const char* path);
    bool Build(const char* vertexShaderPath, const char* fragmentShaderPath);
    bool CompileAndAttachVertexShader(const char* path);
    bool CompileAndAttachFragmentShader(const char* path);
    // Makes the program current and applies its render states.
    void Bind();
    // Sends the draw's three matrices (object at position, the camera, the projection) to the
    // program's transform uniforms; Bind comes first.
    void UploadTransforms(const Vector3& position);
    // Deletes the program, if any; safe to repeat.
    void Release();
};
