// OpenGL 1.1 and GLU: each call goes to the page's WebGL2 side (page.js); the error texts are
// Windows' GLU's.
#include "browser/internal.h"
#include "platform/system_texts.h"

extern "C" {
void kelvo_glEnable(GLenum capability);
void kelvo_glDisable(GLenum capability);
void kelvo_glBlendFunc(GLenum sourceFactor, GLenum destinationFactor);
void kelvo_glDepthFunc(GLenum function);
void kelvo_glDepthMask(GLboolean flag);
void kelvo_glClear(GLbitfield mask);
void kelvo_glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void kelvo_glClearDepthf(GLclampf depth);
void kelvo_glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
GLenum kelvo_glGetError();
void kelvo_glGetBooleanv(GLenum name, GLboolean* values);
}

void APIENTRY glEnable(GLenum capability) {
    kelvo_glEnable(capability);
}

void APIENTRY glDisable(GLenum capability) {
    kelvo_glDisable(capability);
}

void APIENTRY glBlendFunc(GLenum sourceFactor, GLenum destinationFactor) {
    kelvo_glBlendFunc(sourceFactor, destinationFactor);
}

void APIENTRY glDepthFunc(GLenum function) {
    kelvo_glDepthFunc(function);
}

void APIENTRY glDepthMask(GLboolean flag) {
    kelvo_glDepthMask(flag);
}

void APIENTRY glClear(GLbitfield mask) {
    kelvo_glClear(mask);
}

void APIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    kelvo_glClearColor(red, green, blue, alpha);
}

// WebGL has only the float form.
void APIENTRY glClearDepth(GLclampd depth) {
    kelvo_glClearDepthf(static_cast<GLclampf>(depth));
}

void APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    kelvo_glDrawElements(mode, count, type, indices);
}

GLenum APIENTRY glGetError() {
    return kelvo_glGetError();
}

void APIENTRY glGetBooleanv(GLenum name, GLboolean* values) {
    kelvo_glGetBooleanv(name, values);
}

const GLubyte* APIENTRY gluErrorString(GLenum errorCode) {
    return reinterpret_cast<const GLubyte*>(system_texts::GluErrorText(errorCode));
}
