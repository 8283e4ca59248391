// The fixed scene: four meshes and five materials, set up once at start-up, drawn as the same
// nine objects every frame, and released at exit.
#pragma once

#include "graphics/material.h"
#include "graphics/mesh.h"
#include "scene/math.h"

struct Scene {
    Mesh ball;
    Mesh obs;
    Mesh obsrev;
    Mesh square;
    // Made by SetUpScene before the rendering context, so they exist whenever it does.
    Material* defaultMaterial;
    Material* red;
    Material* green;
    Material* blue;
    Material* yellow;
};

extern Scene g_scene;

// Brings up the rendering context and the OpenGL entry points, loads the nine files in their
// order and sets the initial OpenGL state. On false the failure has been written and
// ReleaseScene has run.
bool SetUpScene();

// Draws the nine objects, the ball at ballPosition; the caller has cleared the buffers.
void DrawScene(const Vector3& ballPosition);

// Deletes the scene's OpenGL objects while the context is current, then destroys the context.
// Safe in any state and when repeated.
void ReleaseScene();
