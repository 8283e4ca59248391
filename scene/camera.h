// The scene's one camera. It looks along -z; only its position ever changes.
#pragma once

#include "scene/math.h"

struct Camera {
    Vector3 position;
    Quaternion orientation;

    // The camera, made at (0, 0, 10) with the identity orientation on first use.
    static Camera& Get();
};
