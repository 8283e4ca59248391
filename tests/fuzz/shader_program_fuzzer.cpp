// Feeds arbitrary bytes to the shader program loader as a shader program file, whose paths can
// name the two good shader sources of the scratch folder (or anything else in it).
#include "graphics/shader_program.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready =
        (kelvo_fuzz::EnterScratchFolder({{"v.glsl", "uniform mat4 g_transform_localToWorld;\n"
                                                    "void main() { gl_Position = vec4(1.0) * g_transform_localToWorld; }\n"},
                                         {"f.glsl", "uniform float fade;\nout vec4 colour;\n"
                                                    "void main() { colour = vec4(fade); }\n"},
                                         {"bad.glsl", "#error broken\n"}}),
         true);
    static_cast<void>(ready);
    if (!kelvo_fuzz::StaysInScratchFolder(data, size)) {
        return 0;
    }
    kelvo_fuzz::StartInput();
    kelvo_fuzz::WriteFile("input.program", data, size);

    ShaderProgram program = {};
    program.Load("input.program");
    program.Bind();
    program.Release();

    kelvo_fuzz::CheckNothingLeft();
    return 0;
}
