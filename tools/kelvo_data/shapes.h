// Generators that expand one source statement into vertices and triangles, all wound
// counter-clockwise seen from outside the shape.
#pragma once

#include <cstdint>

#include "data_formats.h"

struct Colour {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

// The fixed light of the generated shading: towards the upper left front.
constexpr float kLightX = -0.4f;
constexpr float kLightY = 0.6f;
constexpr float kLightZ = 0.7f;
constexpr float kAmbient = 0.35f;
constexpr float kDiffuse = 0.65f;

// A UV sphere around the origin: a vertex at each pole and `rings - 1` circles of `segments`
// vertices, each shaded by its outward normal. Needs rings >= 2, segments >= 3.
void AddSphere(float radius, uint32_t rings, uint32_t segments, Colour colour, MeshData* mesh);

// A rectangle in the plane z facing +z; the corners may be given in either order.
void AddQuad(float x0, float y0, float x1, float y1, float z, Colour colour, MeshData* mesh);

// A box of six faces with four vertices each: the front (+z) in the given colour, the other
// faces darker (top 85 %, left and right 70 %, bottom 55 %, back 50 %).
void AddBox(float x0, float y0, float z0, float x1, float y1, float z1, Colour colour,
            MeshData* mesh);
