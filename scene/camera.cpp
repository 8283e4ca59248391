/*
 * Hands out one function-local camera by mutable reference, built on first use.
 */
#include "scene/camera.h"

Camera& Camera::Get() {
    static Camera camera = {Vector3{0.0f, 0.0f, 10.0f}, Quaternion{1.0f, 0.0f, 0.0f, 0.0f}};
    return camera;
}
