// The fixed scene: set up once at start-up, drawn every frame, released at exit.
#pragma once

#include "scene/math.h"

// Brings up the rendering context and the OpenGL entry points, loads the scene and sets the
// initial OpenGL state. On false the failure has been written and ReleaseScene has run.
bool SetUpScene();

// Draws the scene with the ball at ballPosition; the caller has cleared the buffers.
void DrawScene(const Vector3& ballPosition);

// Deletes the scene's OpenGL objects while the context is current, then destroys the context.
// Safe in any state and when repeated.
void ReleaseScene();
