/*
 * Times the OpenGL work of a scene frame on its own by recording the calls of one real frame and
 * issuing them again. CaptureLimitFrame swaps seven entry points of the function table for
 * recorders, runs the frame, puts the real ones back, and then looks up what the table never saw.
 * RunLimitFrame walks the finished list. The two share g_calls, so a capture that returned true
 * has to come before the first replay, and the scene's programs and vertex arrays must still exist
 * during it.
 */
#include "bench/limit_frame.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/frame_loop.h"
#include "bench/bench_report.h"
#include "graphics/gl_entry_points.h"
#include "graphics/render_context.h"
#include "platform/platform.h"
#include "scene/scene.h"

namespace {

// The keys the game step polls in a frame without input, in its order.
const int kPolledKeys[] = {VK_LEFT, VK_RIGHT, VK_LBUTTON, VK_SPACE, VK_DOWN, 'W', 'S', 'A', 'D'};

// One flat record serves for all kinds, and a field that the kind doesn't use stays zero. The
// names are the driver's own object names, not copies of the objects.
struct LimitCall {
    enum Kind : uint8_t { UseProgram, Uniform1, Uniform2, Uniform3, Uniform4, Matrix, DrawArray };
    Kind kind;
    uint8_t renderStateFlags;  // UseProgram: the program's render states
    GLuint name;               // UseProgram: the program; DrawArray: the vertex array
    GLint location;            // a uniform's
    GLsizei indexCount;        // DrawArray: the indices drawn
    // Sized for the largest case, a 4x4 matrix; a Uniform3 fills the first three.
    GLfloat values[16];
};

// In the order the frame issued them, which the replay must keep: a uniform applies to the program
// in use at that moment.
std::vector<LimitCall> g_calls;
// The recorders stand in for functions that return nothing, so they report trouble here, and
// CaptureLimitFrame checks it once the frame is over.
bool g_unexpectedCall = false;

// The table's own pointers during a capture. Each recorder forwards through these, since calling
// by the table's name would lead back into the recorder.
struct RealFunctions {
    glUseProgramProc useProgram;
    glUniform1fvProc uniform1fv;
    glUniform2fvProc uniform2fv;
    glUniform3fvProc uniform3fv;
    glUniform4fvProc uniform4fv;
    glUniformMatrix4fvProc uniformMatrix4fv;
    glBindVertexArrayProc bindVertexArray;
};
RealFunctions g_real;

LimitCall NewCall(LimitCall::Kind kind) {
    LimitCall call;
    std::memset(&call, 0, sizeof(call));
    call.kind = kind;
    return call;
}

// Only single values fit a record, so an array upload (count above 1) fails the capture instead of
// being cut short. The recorder still forwards the call, and the real frame draws as usual.
void RecordUniform(LimitCall::Kind kind, GLint location, GLsizei count, const GLfloat* value,
                   int components) {
    if (count != 1) {
        g_unexpectedCall = true;
        return;
    }
    LimitCall call = NewCall(kind);
    call.location = location;
    // The data is copied because the caller's pointer need only be valid during the call. A
    // Uniform3 copies 3 floats, 12 bytes.
    std::memcpy(call.values, value, sizeof(GLfloat) * static_cast<size_t>(components));
    g_calls.push_back(call);
}

void APIENTRY RecordUseProgram(GLuint program) {
    LimitCall call = NewCall(LimitCall::UseProgram);
    call.name = program;
    g_calls.push_back(call);
    g_real.useProgram(program);
}

void APIENTRY RecordUniform1fv(GLint location, GLsizei count, const GLfloat* value) {
    RecordUniform(LimitCall::Uniform1, location, count, value, 1);
    g_real.uniform1fv(location, count, value);
}

void APIENTRY RecordUniform2fv(GLint location, GLsizei count, const GLfloat* value) {
    RecordUniform(LimitCall::Uniform2, location, count, value, 2);
    g_real.uniform2fv(location, count, value);
}

void APIENTRY RecordUniform3fv(GLint location, GLsizei count, const GLfloat* value) {
    RecordUniform(LimitCall::Uniform3, location, count, value, 3);
    g_real.uniform3fv(location, count, value);
}

void APIENTRY RecordUniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    RecordUniform(LimitCall::Uniform4, location, count, value, 4);
    g_real.uniform4fv(location, count, value);
}

void APIENTRY RecordUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                     const GLfloat* value) {
    // The replay passes GL_FALSE for every matrix, so a transposed one can't be reproduced.
    if (transpose != GL_FALSE) {
        g_unexpectedCall = true;
    }
    RecordUniform(LimitCall::Matrix, location, count, value, 16);
    g_real.uniformMatrix4fv(location, count, transpose, value);
}

// A bind is taken to mean one draw of that array. The draw itself doesn't pass through a recorder,
// so the replay issues one glDrawElements for each bind recorded here.
void APIENTRY RecordBindVertexArray(GLuint array) {
    LimitCall call = NewCall(LimitCall::DrawArray);
    call.name = array;
    g_calls.push_back(call);
    g_real.bindVertexArray(array);
}

// The render states and index counts are not passed through the table: they come from the
// objects that own the recorded program and vertex array.
bool CompleteCalls() {
    // Both lists must name whatever the frame can draw with. A program or vertex array outside
    // them makes the capture fail.
    const Material* materials[] = {g_scene.defaultMaterial, g_scene.red, g_scene.green,
                                   g_scene.blue, g_scene.yellow};
    const Mesh* meshes[] = {&g_scene.ball, &g_scene.obs, &g_scene.obsrev, &g_scene.square};
    for (LimitCall& call : g_calls) {
        bool found = false;
        if (call.kind == LimitCall::UseProgram) {
            for (const Material* material : materials) {
                // The first match wins; materials that share a program share its flags too.
                if (!found && material->program->programId == call.name) {
                    call.renderStateFlags = material->program->renderStateFlags;
                    found = true;
                }
            }
        } else if (call.kind == LimitCall::DrawArray) {
            for (const Mesh* mesh : meshes) {
                if (!found && mesh->vertexArrayId == call.name) {
                    // Rounds down to whole triangles: 10 indices give 10 / 3 * 3 = 9.
                    call.indexCount = static_cast<GLsizei>(mesh->indexCount / 3 * 3);
                    found = true;
                }
            }
        } else {
            found = true;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Sets both directions of each state, so nothing carries over from the program before.
void ApplyRenderStates(uint8_t flags) {
    if ((flags & AlphaBlending) != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    if ((flags & DepthTesting) != 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask((flags & DepthWriting) != 0 ? GL_TRUE : GL_FALSE);
}

}  // namespace

bool CaptureLimitFrame() {
    g_calls.clear();
    g_unexpectedCall = false;
    // The order must match the fields of RealFunctions. The four uniform functions have the same
    // parameters, so the compiler may not notice two of them swapped.
    g_real = RealFunctions{glUseProgram,  glUniform1fv,       glUniform2fv,     glUniform3fv,
                           glUniform4fv, glUniformMatrix4fv, glBindVertexArray};
    glUseProgram = RecordUseProgram;
    glUniform1fv = RecordUniform1fv;
    glUniform2fv = RecordUniform2fv;
    glUniform3fv = RecordUniform3fv;
    glUniform4fv = RecordUniform4fv;
    glUniformMatrix4fv = RecordUniformMatrix4fv;
    glBindVertexArray = RecordBindVertexArray;
    RunFrame();
    // Restored before any check can return, so that later frames, and the replay, reach the driver
    // directly.
    glUseProgram = g_real.useProgram;
    glUniform1fv = g_real.uniform1fv;
    glUniform2fv = g_real.uniform2fv;
    glUniform3fv = g_real.uniform3fv;
    glUniform4fv = g_real.uniform4fv;
    glUniformMatrix4fv = g_real.uniformMatrix4fv;
    glBindVertexArray = g_real.bindVertexArray;
    // The list is kept on failure too, but its records may lack flags or index counts.
    if (g_unexpectedCall || g_calls.empty() || !CompleteCalls()) {
        WriteBenchLine("failed: the game's frame made calls the limit cannot replay");
        return false;
    }
    return true;
}

// Goes through the restored table. With the recorders still in place, each replayed call would
// append to g_calls while the loop is walking it.
void RunLimitFrame() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    for (int key : kPolledKeys) {
        GetAsyncKeyState(key);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glGetError();
    glClearDepth(1.0);
    // glClear obeys the depth mask, and the previous frame's last program may have left depth
    // writes off; without this line the old depth values would survive.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const LimitCall& call : g_calls) {
        switch (call.kind) {
            case LimitCall::UseProgram:
                glUseProgram(call.name);
                ApplyRenderStates(call.renderStateFlags);
                break;
            case LimitCall::Uniform1: glUniform1fv(call.location, 1, call.values); break;
            case LimitCall::Uniform2: glUniform2fv(call.location, 1, call.values); break;
            case LimitCall::Uniform3: glUniform3fv(call.location, 1, call.values); break;
            case LimitCall::Uniform4: glUniform4fv(call.location, 1, call.values); break;
            case LimitCall::Matrix:
                glUniformMatrix4fv(call.location, 1, GL_FALSE, call.values);
                break;
            case LimitCall::DrawArray:
                glBindVertexArray(call.name);
                // The null pointer is offset 0 in the index buffer, which the vertex array bound
                // just above carries with it.
                glDrawElements(GL_TRIANGLES, call.indexCount, GL_UNSIGNED_INT, nullptr);
                break;
        }
    }
    SwapBuffers(g_renderContext.deviceContext);
}
