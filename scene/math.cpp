#include "scene/math.h"

#include <cmath>

Matrix4 Matrix4::CreateTransform(const Quaternion& q, const Vector3& t) {
    // a * (b + b) equals 2ab exactly, and fixes how each product is rounded.
    const float xx2 = q.x * (q.x + q.x);
    const float yy2 = q.y * (q.y + q.y);
    const float zz2 = q.z * (q.z + q.z);
    const float xy2 = q.x * (q.y + q.y);
    const float xz2 = q.x * (q.z + q.z);
    const float yz2 = q.y * (q.z + q.z);
    const float wx2 = q.w * (q.x + q.x);
    const float wy2 = q.w * (q.y + q.y);
    const float wz2 = q.w * (q.z + q.z);
    return Matrix4{{(1.0f - yy2) - zz2, xy2 + wz2, xz2 - wy2, t.x,
                    xy2 - wz2, (1.0f - xx2) - zz2, yz2 + wx2, t.y,
                    xz2 + wy2, yz2 - wx2, (1.0f - xx2) - yy2, t.z,
                    0.0f, 0.0f, 0.0f, 1.0f}};
}

Matrix4 Matrix4::CreateWorldToView(const Matrix4& camera) {
    const float* c = camera.elements;
    // The transposed rotation, and the translation taken back through it.
    return Matrix4{{c[0], c[4], c[8], -(c[0] * c[3]) - c[4] * c[7] - c[8] * c[11],
                    c[1], c[5], c[9], -(c[1] * c[3]) - c[5] * c[7] - c[9] * c[11],
                    c[2], c[6], c[10], -(c[2] * c[3]) - c[6] * c[7] - c[10] * c[11],
                    0.0f, 0.0f, 0.0f, 1.0f}};
}

Matrix4 Matrix4::CreateViewToScreen() {
    // Half of 60 degrees, rounded to single precision; its tangent is taken in double precision.
    const float halfAngle = static_cast<float>(3.14159265358979323846 / 6.0);
    const float tangent = static_cast<float>(std::tan(static_cast<double>(halfAngle)));
    const float yScale = 1.0f / tangent;
    const float xScale = yScale / (800.0f / 600.0f);
    // (n + f) / (n - f) and 2nf / (n - f) for n = 0.1 and f = 100, rounded to single precision.
    const float depthScale = -1.002002f;
    const float depthOffset = -0.2002002f;
    return Matrix4{{xScale, 0.0f, 0.0f, 0.0f,
                    0.0f, yScale, 0.0f, 0.0f,
                    0.0f, 0.0f, depthScale, depthOffset,
                    0.0f, 0.0f, -1.0f, 0.0f}};
}
