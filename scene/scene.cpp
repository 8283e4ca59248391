/*
 * Two constant tables drive the scene: one fixes the load order, the other the draw order, and
 * both name their targets by pointers to members of g_scene. Set-up points the materials at their
 * storage, makes the context, finds the entry points and then reads the files; a failure on the
 * way goes through ReleaseScene. Drawing follows the material pointers unchecked, so it needs a
 * set-up that succeeded.
 */
#include "scene/scene.h"

#include <string>

#include "app/debug_output.h"
#include "app/main_window.h"
#include "graphics/gl_entry_points.h"
#include "graphics/render_context.h"
#include "platform/platform.h"

Scene g_scene = {};

namespace {

// The five materials and their programs live for the whole process; set-up makes them anew.
constexpr int kMaterialCount = 5;
Material g_materials[kMaterialCount];
ShaderProgram g_programs[kMaterialCount];

void CreateMaterials() {
    // Slot i is the address of a g_scene pointer, so g_scene.red becomes &g_materials[1], whose
    // program is &g_programs[1].
    Material** slots[kMaterialCount] = {&g_scene.defaultMaterial, &g_scene.red, &g_scene.green,
                                        &g_scene.blue, &g_scene.yellow};
    for (int i = 0; i < kMaterialCount; ++i) {
        g_programs[i] = ShaderProgram{};
        g_materials[i] = Material{};
        g_materials[i].program = &g_programs[i];
        *slots[i] = &g_materials[i];
    }
}

// One file of the load list, into a mesh or a material.
struct SceneFile {
    const char* path;
    // A row sets one of the two member pointers. SetUpScene tests only this one, so a row with
    // both null would apply a null material pointer.
    Mesh Scene::*mesh;
    Material* Scene::*material;
};

const SceneFile kLoadList[] = {
    {"data/ball.mesh", &Scene::ball, nullptr},
    {"data/Default.material", nullptr, &Scene::defaultMaterial},
    {"data/obs.mesh", &Scene::obs, nullptr},
    {"data/Red.material", nullptr, &Scene::red},
    {"data/obsrev.mesh", &Scene::obsrev, nullptr},
    {"data/Green.material", nullptr, &Scene::green},
    {"data/square.mesh", &Scene::square, nullptr},
    {"data/Blue.material", nullptr, &Scene::blue},
    {"data/Yellow.material", nullptr, &Scene::yellow},
};

// One draw of the frame; a row without bind reuses the program and values of the row before.
struct SceneDraw {
    Material* Scene::*material;
    // False only works under a row of the same material: UploadTransforms takes its locations from
    // this row's program but writes to whichever is bound.
    bool bind;
    Vector3 position;  // ignored for the ball, which is drawn where the game puts it
    Mesh Scene::*mesh;
};

const SceneDraw kDrawList[] = {
    {&Scene::defaultMaterial, true, {0.0f, 0.0f, 0.0f}, &Scene::ball},
    {&Scene::yellow, true, {0.0f, 3.5f, 0.0f}, &Scene::obsrev},
    {&Scene::yellow, true, {0.0f, -5.0f, 0.0f}, &Scene::obs},
    {&Scene::green, true, {6.0f, 0.0f, -5.0f}, &Scene::square},
    {&Scene::green, false, {6.0f, 8.0f, -5.0f}, &Scene::square},
    {&Scene::green, false, {6.0f, -8.0f, -5.0f}, &Scene::square},
    {&Scene::blue, true, {-6.0f, 0.0f, -5.0f}, &Scene::square},
    {&Scene::blue, false, {-6.0f, 8.0f, -5.0f}, &Scene::square},
    {&Scene::blue, false, {-6.0f, -8.0f, -5.0f}, &Scene::square},
};

bool FailSetUp() {
    ReleaseScene();
    return false;
}

// The pointer is null until CreateMaterials has run; from then on its program is set too.
void ReleaseProgram(Material* material) {
    if (material != nullptr) {
        material->program->Release();
    }
}

}  // namespace

bool SetUpScene() {
    g_renderContext.window = g_mainWindow;
    CreateMaterials();

    if (!CreateRenderContext()) {
        return FailSetUp();
    }

    std::string errorMessage;
    // Run-time entry points can be looked up only while a context is current, so this follows
    // CreateRenderContext.
    if (!LoadOpenGlExtensions(&errorMessage)) {
        WriteDebugMessage(errorMessage);
        return FailSetUp();
    }

    for (const SceneFile& file : kLoadList) {
        const bool loaded = file.mesh != nullptr ? (g_scene.*file.mesh).Load(file.path)
                                                 : (g_scene.*file.material)->Load(file.path);
        if (!loaded) {
            return FailSetUp();
        }
    }

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // At equal depth the later draw wins, so the order of kDrawList shows where surfaces coincide.
    glDepthFunc(GL_LEQUAL);
    return true;
}

void DrawScene(const Vector3& ballPosition) {
    for (const SceneDraw& draw : kDrawList) {
        Material& material = *(g_scene.*draw.material);
        if (draw.bind) {
            material.program->Bind();
            material.ApplyUniforms();
        }
        const bool isBall = draw.mesh == &Scene::ball;
        material.program->UploadTransforms(isBall ? ballPosition : draw.position);
        (g_scene.*draw.mesh).Draw();
    }
}

void ReleaseScene() {
    // Deleting OpenGL objects needs a context, so the releases are skipped without one and come
    // before DestroyRenderContext, which runs either way.
    if (g_renderContext.renderingContext != nullptr) {
        ReleaseProgram(g_scene.defaultMaterial);
        g_scene.ball.Release();
        g_scene.obs.Release();
        ReleaseProgram(g_scene.red);
        ReleaseProgram(g_scene.blue);
        ReleaseProgram(g_scene.green);
        ReleaseProgram(g_scene.yellow);
        g_scene.obsrev.Release();
        g_scene.square.Release();
    }
    DestroyRenderContext();
}
