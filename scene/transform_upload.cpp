// The three matrices of every draw, built afresh and sent to the bound program's uniforms.
#include "graphics/gl_entry_points.h"
#include "graphics/shader_program.h"
#include "scene/camera.h"

// The program must already be in use: glUniformMatrix4fv writes to the current program, whichever
// object this is called on.
void ShaderProgram::UploadTransforms(const Vector3& position) {
    const Matrix4 localToWorld =
        Matrix4::CreateTransform(Quaternion{1.0f, 0.0f, 0.0f, 0.0f}, position);
    const Camera& camera = Camera::Get();
    // With the camera at (0, 0, 10), element 11 becomes -10, so a square at z = -5 lies at -15 in
    // view space.
    const Matrix4 worldToView = Matrix4::CreateWorldToView(
        Matrix4::CreateTransform(camera.orientation, camera.position));
    const Matrix4 viewToScreen = Matrix4::CreateViewToScreen();

    glUniformMatrix4fv(localToWorldLocation, 1, GL_FALSE, localToWorld.elements);
    glUniformMatrix4fv(worldToViewLocation, 1, GL_FALSE, worldToView.elements);
    glUniformMatrix4fv(viewToScreenLocation, 1, GL_FALSE, viewToScreen.elements);
}
