// Feeds arbitrary bytes to the mesh loader as a mesh file, then draws and releases the mesh.
#include "graphics/mesh.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (kelvo_fuzz::EnterScratchFolder({}), true);
    static_cast<void>(ready);
    kelvo_fuzz::StartInput();
    kelvo_fuzz::WriteFile("input.mesh", data, size);

    Mesh mesh = {};
    if (mesh.Load("input.mesh")) {
        mesh.Draw();
    }
    mesh.Release();

    kelvo_fuzz::CheckNothingLeft();
    return 0;
}
