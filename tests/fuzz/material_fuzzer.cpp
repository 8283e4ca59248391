// Feeds arbitrary bytes to the material loader as a material file, then applies the material,
// changes a value and releases its program.
#include "graphics/material.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (kelvo_fuzz::EnterScratchFolder(
                                   {{"p.program", std::string("v.glsl\0f.glsl\0\x07", 15)},
                                    // Shaders use what they declare, or a driver drops it.
                                    {"v.glsl", "uniform vec4 tint;\nvoid main() { gl_Position = tint; }\n"},
                                    {"f.glsl", "uniform float fade;\nuniform vec2 offset;\nout vec4 colour;\n"
                                               "void main() { colour = vec4(offset, fade, 1.0); }\n"}}),
                               true);
    static_cast<void>(ready);
    if (!kelvo_fuzz::StaysInScratchFolder(data, size)) {
        return 0;
    }
    kelvo_fuzz::StartInput();
    kelvo_fuzz::WriteFile("input.material", data, size);

    ShaderProgram program = {};
    Material material = {};
    material.program = &program;
    if (material.Load("input.material")) {
        program.Bind();
        material.SetUniformValue(1, 0, 0.5f);
        material.ApplyUniforms();
    }
    program.Release();

    kelvo_fuzz::CheckNothingLeft();
    return 0;
}
