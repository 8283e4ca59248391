// The scene's math types: positions, orientations and the 4x4 matrices handed to the shaders.
// Everything is single precision, evaluated in a fixed order so results are the same bit for bit
// on every build.
#pragma once

struct Vector3 {
    float x;
    float y;
    float z;
};

// Scalar first; (1, 0, 0, 0) is the identity. Nothing normalises it.
struct Quaternion {
    float w;
    float x;
    float y;
    float z;
};

// Read as four rows of four, the translation is in elements 3, 7 and 11. Uploaded without
// transposing, so the shaders multiply positions as row vectors on the left.
struct Matrix4 {
    float elements[16];

    static Matrix4 CreateTransform(const Quaternion& orientation, const Vector3& translation);
    // The inverse of a camera transform made from a unit orientation.
    static Matrix4 CreateWorldToView(const Matrix4& cameraTransform);
    // The fixed perspective: 60 degrees vertically, 800/600, near 0.1, far 100.
    static Matrix4 CreateViewToScreen();
};
