// An indexed triangle list with positions and colours, read whole from a mesh file and kept on
// the GPU as one vertex array with its vertex and index buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct Vertex {
    float x;
    float y;
    float z;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};
static_assert(sizeof(Vertex) == 16, "a vertex is 16 bytes in the file and in the vertex buffer");

struct Mesh {
    uint32_t vertexCount;
    uint32_t indexCount;
    const uint32_t* indices;  // views into fileBytes
    const Vertex* vertices;
    GLuint vertexArrayId;  // 0: none
    std::vector<unsigned char> fileBytes;  // the whole file, kept for the whole run

    // Reads the file and uploads it; true when the mesh is ready to draw.
    bool Load(const char* path);
    bool UploadToGpu();
    // Draws every whole triangle with the current program.
    void Draw();
    // Deletes the vertex array, if any; safe to repeat.
    void Release();
};
