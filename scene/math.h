// The math types of the scene.
#pragma once

struct Vector3 {
    float x;
    float y;
    float z;
};
