// Meshes: reading and checking a mesh file, building its vertex array on the GPU, drawing it and
// deleting it. The file's bytes stay in memory; the vertex and index views point into them.
#include "graphics/mesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/debug_output.h"
#include "graphics/file_bytes.h"
#include "graphics/gl_entry_points.h"
#include "graphics/gl_error.h"

namespace {

constexpr uint64_t kVertexBytes = sizeof(Vertex);
constexpr uint64_t kIndexBytes = sizeof(uint32_t);
constexpr uint64_t kCountBytes = sizeof(uint32_t);
// Sizes are worked out in 64 bits, so a huge count is caught here instead of wrapping. A buffer
// size must also fit GLsizeiptr, which is signed 32-bit on 32-bit Windows.
constexpr uint64_t kLargestBuffer =
    std::min<uint64_t>(UINT32_MAX, static_cast<uint64_t>(PTRDIFF_MAX));

uint32_t ReadCount(const std::vector<unsigned char>& bytes, uint64_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Attribute offsets inside the bound vertex buffer are passed where OpenGL takes a pointer.
const void* BufferOffset(uintptr_t byteOffset) {
    return reinterpret_cast<const void*>(byteOffset);
}

// Checks that the counts and indices of the file agree with its size, so that nothing later reads
// past the buffer or hands OpenGL an index it cannot resolve. On false, problem says why.
bool CheckMeshBytes(const std::vector<unsigned char>& bytes, std::string& problem) {
    const uint64_t size = bytes.size();
    if (size < kCountBytes) {
        problem = "is too short to hold its vertex count";
        return false;
    }
    const uint64_t vertexCount = ReadCount(bytes, 0);
    const uint64_t vertexBlock = kVertexBytes * vertexCount;
    if (vertexBlock > kLargestBuffer) {
        problem = "has too many vertices to fit in a vertex buffer";
        return false;
    }
    const uint64_t indexCountOffset = kCountBytes + vertexBlock;
    if (size < indexCountOffset + kCountBytes) {
        problem = "is too short for its " + Counted(vertexCount, "vertex", "vertices") +
                  " and their index count";
        return false;
    }
    const uint64_t indexCount = ReadCount(bytes, indexCountOffset);
    const uint64_t indexBlock = kIndexBytes * indexCount;
    if (indexBlock > kLargestBuffer) {
        problem = "has too many indices to fit in an index buffer";
        return false;
    }
    const uint64_t indexOffset = indexCountOffset + kCountBytes;
    if (size < indexOffset + indexBlock) {
        problem = "is too short for its " + Counted(indexCount, "index", "indices");
        return false;
    }
    for (uint64_t position = 0; position < indexCount; ++position) {
        const uint32_t index = ReadCount(bytes, indexOffset + kIndexBytes * position);
        if (index >= vertexCount) {
            problem = "has index " + std::to_string(index) + " at position " +
                      std::to_string(position) + ", but only " +
                      Counted(vertexCount, "vertex", "vertices");
            return false;
        }
    }
    return true;
}

}  // namespace

bool Mesh::Load(const char* path) {
    std::string problem;
    const bool usable =
        ReadWholeFile(path, fileBytes, &problem) && CheckMeshBytes(fileBytes, problem);
    if (!usable) {
        // The buffer may have been replaced: drop views that could point into the old one.
        vertexCount = 0;
        indexCount = 0;
        vertices = nullptr;
        indices = nullptr;
        WriteDebugMessage(std::string("The mesh file \"") + path + "\" " + problem);
        return false;
    }
    const unsigned char* start = fileBytes.data();
    vertexCount = ReadCount(fileBytes, 0);
    vertices = reinterpret_cast<const Vertex*>(start + kCountBytes);
    const uint64_t indexCountOffset = kCountBytes + kVertexBytes * vertexCount;
    indexCount = ReadCount(fileBytes, indexCountOffset);
    indices = reinterpret_cast<const uint32_t*>(start + indexCountOffset + kCountBytes);
    return UploadToGpu();
}

bool Mesh::UploadToGpu() {
    GLuint vertexBufferId = 0;
    GLuint indexBufferId = 0;
    bool failed = false;

    // Each step runs only while every step before it succeeded; the first failure is reported
    // and skips straight to the clean-up below.
    do {
        GLuint newVertexArrayId = 0;
        glGenVertexArrays(1, &newVertexArrayId);
        // The error read next may be one that an earlier, unchecked call left behind (a
        // material's uniform look-ups on a program that did not link): a name that did come
        // back is kept all the same, so that release deletes it.
        if (newVertexArrayId != 0) {
            vertexArrayId = newVertexArrayId;
        }
        if (!CheckGlError("OpenGL failed to get an unused vertex array ID: ")) {
            failed = true;
            break;
        }

        glBindVertexArray(vertexArrayId);
        if (!CheckGlError("OpenGL failed to bind the vertex array: ")) {
            failed = true;
            break;
        }

        glGenBuffers(1, &vertexBufferId);
        if (!CheckGlError("OpenGL failed to get an unused vertex buffer ID: ")) {
            failed = true;
            break;
        }
        glBindBuffer(GL_ARRAY_BUFFER, vertexBufferId);
        if (!CheckGlError("OpenGL failed to bind the vertex buffer: ")) {
            failed = true;
            break;
        }
        // The file's vertex records go up unchanged: the shaders read them in the same layout.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kVertexBytes * vertexCount),
                     vertices, GL_STATIC_DRAW);
        if (!CheckGlError("OpenGL failed to allocate the vertex buffer: ")) {
            failed = true;
            break;
        }

        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              BufferOffset(offsetof(Vertex, x)));
        if (!CheckGlError("OpenGL failed to set the POSITION vertex attribute: ")) {
            failed = true;
            break;
        }
        glEnableVertexAttribArray(0);
        if (!CheckGlError("OpenGL failed to enable the POSITION vertex attribute: ")) {
            failed = true;
            break;
        }
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              BufferOffset(offsetof(Vertex, r)));
        if (!CheckGlError("OpenGL failed to set the COLOR0 vertex attribute: ")) {
            failed = true;
            break;
        }
        glEnableVertexAttribArray(1);
        if (!CheckGlError("OpenGL failed to enable the COLOR0 vertex attribute: ")) {
            failed = true;
            break;
        }

        glGenBuffers(1, &indexBufferId);
        if (!CheckGlError("OpenGL failed to get an unused index buffer ID: ")) {
            failed = true;
            break;
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferId);
        if (!CheckGlError("OpenGL failed to bind the index buffer: ")) {
            failed = true;
            break;
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytes * indexCount),
                     indices, GL_STATIC_DRAW);
        if (!CheckGlError("OpenGL failed to allocate the index buffer: ")) {
            failed = true;  // the last step: the clean-up follows all the same
        }
    } while (false);

    if (vertexArrayId != 0) {
        // Deleting a buffer detaches it from the vertex array bound at the time, so the names
        // go only once the array is unbound; after that the array alone keeps the buffers.
        glBindVertexArray(0);
        if (!CheckGlError("OpenGL failed to unbind the vertex array: ")) {
            return false;
        }
        if (vertexBufferId != 0) {
            glDeleteBuffers(1, &vertexBufferId);
            if (!CheckGlError("OpenGL failed to delete the vertex buffer: ")) {
                failed = true;
            }
        }
        if (indexBufferId != 0) {
            glDeleteBuffers(1, &indexBufferId);
            if (!CheckGlError("\nOpenGL failed to delete the index buffer: ")) {
                failed = true;
            }
        }
    }
    return !failed;
}

void Mesh::Draw() {
    // A trailing partial triangle is uploaded but never drawn.
    const GLsizei count = static_cast<int32_t>(indexCount) / 3 * 3;
    glBindVertexArray(vertexArrayId);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, BufferOffset(0));
}

void Mesh::Release() {
    if (vertexArrayId == 0) {
        return;
    }
    glDeleteVertexArrays(1, &vertexArrayId);
    CheckGlError("OpenGL failed to delete the vertex array: ");
    // Forgotten even when the deletion failed: the name is of no further use to us.
    vertexArrayId = 0;
}
