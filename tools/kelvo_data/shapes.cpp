/*
 * Appends spheres, quads and boxes to a mesh as coloured vertices and index triples. Shading is
 * baked into the vertex colours: the sphere computes it from each normal, the box takes a fixed
 * factor per face and the quad keeps its colour as given. Indices are derived from the mesh's size
 * at the time of the call, so several shapes can share one mesh. AddQuad and AddBox both go
 * through AddFace, which relies on the order of the corners for the winding.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest step, so 201 * 0.5 = 100.5 becomes 101. The clamp comes before the cast
// because converting an out-of-range float to uint8_t is undefined.
uint8_t Scale(uint8_t channel, float factor) {
    const float value = std::round(static_cast<float>(channel) * factor);
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, value)));
}

Colour Shade(Colour colour, float factor) {
    return Colour{Scale(colour.r, factor), Scale(colour.g, factor), Scale(colour.b, factor),
                  colour.a};
}

// The light falling on a unit normal.
float Lighting(float nx, float ny, float nz) {
    // The light vector is not quite of unit length (the square root of 1.01), so the dot product
    // is divided by it. A normal straight up gets about 0.35 + 0.65 * 0.597 = 0.74, and one facing
    // away keeps the ambient 0.35.
    const float length = std::sqrt(kLightX * kLightX + kLightY * kLightY + kLightZ * kLightZ);
    const float dot = (nx * kLightX + ny * kLightY + nz * kLightZ) / length;
    return kAmbient + kDiffuse * std::max(0.0f, dot);
}

uint32_t AddVertex(float x, float y, float z, Colour colour, MeshData* mesh) {
    mesh->vertices.push_back(MeshVertex{x, y, z, colour.r, colour.g, colour.b, colour.a});
    return static_cast<uint32_t>(mesh->vertices.size() - 1);
}

void AddTriangle(uint32_t i, uint32_t j, uint32_t k, MeshData* mesh) {
    mesh->indices.push_back(i);
    mesh->indices.push_back(j);
    mesh->indices.push_back(k);
}

// A rectangle through four corners given counter-clockwise as seen from the side it faces.
void AddFace(const float corners[4][3], Colour colour, MeshData* mesh) {
    const uint32_t first = AddVertex(corners[0][0], corners[0][1], corners[0][2], colour, mesh);
    for (int i = 1; i < 4; ++i) {
        AddVertex(corners[i][0], corners[i][1], corners[i][2], colour, mesh);
    }
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the corners' turning
    // direction. With first = 8 they are 8, 9, 10 and 8, 10, 11.
    AddTriangle(first, first + 1, first + 2, mesh);
    AddTriangle(first, first + 2, first + 3, mesh);
}

}  // namespace

// Vertices go in as top pole, rings from top to bottom, then bottom pole, and the index arithmetic
// below depends on that order. With 4 rings and 8 segments this makes 2 + 3 * 8 = 26 vertices and
// 48 triangles.
void AddSphere(float radius, uint32_t rings, uint32_t segments, Colour colour, MeshData* mesh) {
    const double pi = 3.14159265358979323846;
    // The alpha passed in is ignored; a sphere always gets 255.
    const Colour opaque{colour.r, colour.g, colour.b, 255};
    const uint32_t top = AddVertex(0.0f, radius, 0.0f, Shade(opaque, Lighting(0, 1, 0)), mesh);
    const uint32_t firstRing = top + 1;
    // Ring i (1 .. rings-1) sits at polar angle i * pi / rings from +y; segment j turns from +z
    // towards +x, so seen from outside, j grows to the right and i downwards.
    for (uint32_t i = 1; i < rings; ++i) {
        const double theta = pi * i / rings;
        for (uint32_t j = 0; j < segments; ++j) {
            const double phi = 2.0 * pi * j / segments;
            const float nx = static_cast<float>(std::sin(theta) * std::sin(phi));
            const float ny = static_cast<float>(std::cos(theta));
            const float nz = static_cast<float>(std::sin(theta) * std::cos(phi));
            AddVertex(radius * nx, radius * ny, radius * nz, Shade(opaque, Lighting(nx, ny, nz)),
                      mesh);
        }
    }
    const uint32_t bottom =
        AddVertex(0.0f, -radius, 0.0f, Shade(opaque, Lighting(0, -1, 0)), mesh);
    auto at = [&](uint32_t ring, uint32_t segment) {
        // The modulo joins the last segment to the first. With 8 segments and firstRing = 1, at(2,
        // 8) is 1 + 8 + 0 = 9, the same vertex as at(2, 0).
        return firstRing + (ring - 1) * segments + segment % segments;
    };
    for (uint32_t j = 0; j < segments; ++j) {
        AddTriangle(top, at(1, j), at(1, j + 1), mesh);
    }
    // Joins each ring to the one below it with two triangles per segment. With rings = 2 there is
    // a single circle, so the loop does not run and the two pole fans make up the whole shape.
    for (uint32_t i = 1; i + 1 < rings; ++i) {
        for (uint32_t j = 0; j < segments; ++j) {
            AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), mesh);
            AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), mesh);
        }
    }
    for (uint32_t j = 0; j < segments; ++j) {
        AddTriangle(at(rings - 1, j), bottom, at(rings - 1, j + 1), mesh);
    }
}

void AddQuad(float x0, float y0, float x1, float y1, float z, Colour colour, MeshData* mesh) {
    // Sorting the coordinates keeps the corners counter-clockwise whichever way round the caller
    // gives them; swapped ones would otherwise turn the face away.
    const float lx = std::min(x0, x1), hx = std::max(x0, x1);
    const float ly = std::min(y0, y1), hy = std::max(y0, y1);
    const float corners[4][3] = {{lx, ly, z}, {hx, ly, z}, {hx, hy, z}, {lx, hy, z}};
    AddFace(corners, colour, mesh);
}

void AddBox(float x0, float y0, float z0, float x1, float y1, float z1, Colour colour,
            MeshData* mesh) {
    const float lx = std::min(x0, x1), hx = std::max(x0, x1);
    const float ly = std::min(y0, y1), hy = std::max(y0, y1);
    const float lz = std::min(z0, z1), hz = std::max(z0, z1);
    struct Face {
        float corners[4][3];
        float shade;
    };
    // Each row lists its corners counter-clockwise as seen from outside the box, as AddFace needs;
    // reordering a row can flip that face. Corners are repeated per face because each face has its
    // own colour, which gives 24 vertices.
    const Face faces[6] = {
        {{{lx, ly, hz}, {hx, ly, hz}, {hx, hy, hz}, {lx, hy, hz}}, 1.0f},   // front, +z
        {{{lx, hy, hz}, {hx, hy, hz}, {hx, hy, lz}, {lx, hy, lz}}, 0.85f},  // top, +y
        {{{lx, ly, lz}, {lx, ly, hz}, {lx, hy, hz}, {lx, hy, lz}}, 0.7f},   // left, -x
        {{{hx, ly, hz}, {hx, ly, lz}, {hx, hy, lz}, {hx, hy, hz}}, 0.7f},   // right, +x
        {{{lx, ly, lz}, {hx, ly, lz}, {hx, ly, hz}, {lx, ly, hz}}, 0.55f},  // bottom, -y
        {{{hx, ly, lz}, {lx, ly, lz}, {lx, hy, lz}, {hx, hy, lz}}, 0.5f},   // back, -z
    };
    for (const Face& face : faces) {
        AddFace(face.corners, Shade(colour, face.shade), mesh);
    }
}
