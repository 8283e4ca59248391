// A working directory holding a small but complete data/ folder, as the scene loads it: four
// one-triangle meshes, five materials on one program, and its two shader sources.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/material.h"

namespace kelvo_test {

// Builds a temporary folder with the files a scene set-up reads, makes it the working directory,
// and takes both away again on destruction. Enter must succeed before a scene is loaded, because
// the files are written and later opened by relative names. The destructor walks kFiles, so a file
// added in Enter needs a name in that list, or the folders stay behind because they are not empty.
// The working directory is process-wide, so the object has to outlive the loads that depend on it.
class SceneData {
public:
    static constexpr const char* kFiles[] = {
        "data/ball.mesh",   "data/Default.material", "data/obs.mesh",
        "data/Red.material", "data/obsrev.mesh",      "data/Green.material",
        "data/square.mesh", "data/Blue.material",    "data/Yellow.material",
        "data/scene.program", "data/scene.vert",      "data/scene.frag"};

    // Makes the folder and moves the working directory into it.
    bool Enter() {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kelvo-scene-XXXXXX";
        char cwd[4096];
        if (mkdtemp(pattern) == nullptr || getcwd(cwd, sizeof(cwd)) == nullptr) {
            return false;
        }
        root_ = pattern;
        previous_ = cwd;
        if (chdir(root_.c_str()) != 0 || mkdir("data", 0700) != 0) {
            return false;
        }
        const std::string mesh = Triangle();
        for (const char* name : {"ball", "obs", "obsrev", "square"}) {
            Write(std::string("data/") + name + ".mesh", mesh);
        }
        for (const char* name : {"Default", "Red", "Green", "Blue", "Yellow"}) {
            Write(std::string("data/") + name + ".material", MaterialBytes());
        }
        // Two paths, each closed by a NUL, then one byte of render-state bits: 6 is 2 + 4, depth
        // testing and depth writing without blending. The NULs are added as characters because a
        // plain literal would end at the first one.
        Write("data/scene.program",
              std::string("data/scene.vert") + '\0' + "data/scene.frag" + '\0' + '\x06');
        // A driver drops the uniforms a shader does not use: these use every one.
        Write("data/scene.vert",
              "uniform mat4 g_transform_localToWorld;\nuniform mat4 g_transform_worldToView;\n"
              "uniform mat4 g_transform_viewToScreen;\nlayout(location = 0) in vec3 position;\n"
              "void main() {\n    gl_Position = vec4(position, 1.0) * g_transform_localToWorld *\n"
              "                  g_transform_worldToView * g_transform_viewToScreen;\n}\n");
        Write("data/scene.frag",
              "uniform vec4 g_color;\nuniform float g_fade;\nout vec4 colour;\n"
              "void main() {\n    colour = vec4(g_color.rgb * g_fade, g_color.a);\n}\n");
        return true;
    }

    ~SceneData() {
        if (root_.empty()) {
            return;
        }
        for (const char* name : kFiles) {
            std::remove(name);
        }
        rmdir("data");
        // rmdir needs an empty folder, so the order is files, data, then the root once it has been
        // left.
        if (chdir(previous_.c_str()) == 0) {
            rmdir(root_.c_str());
        }
    }

    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    static std::string Uint32(uint32_t value) {
        return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
    }

    // A 4-byte count, three vertices of 12 + 4 bytes, another 4-byte count and three 4-byte
    // indices: 68 bytes in all.
    static std::string Triangle() {
        const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        std::string bytes = Uint32(3);
        for (const auto& position : positions) {
            bytes.append(reinterpret_cast<const char*>(position), sizeof(position));
            bytes.append("\xff\xff\xff\xff", 4);
        }
        return bytes + Uint32(3) + Uint32(0) + Uint32(1) + Uint32(2);
    }

    // g_color with four values, then g_fade with one: the game's fade goes into record 1.
    static std::string MaterialBytes() {
        std::string bytes = std::string("data/scene.program") + '\0' + Uint32(2) + "g_color" + '\0' +
                            "g_fade" + '\0';
        // The records are copied as they lie in memory and stand in the order of the names above.
        // valueCount says how many of the four values are in use.
        MaterialUniform color = {0, 0, {1.0f, 1.0f, 1.0f, 1.0f}, 4, {0, 0, 0}};
        MaterialUniform fade = {0, 0, {1.0f, 0.0f, 0.0f, 0.0f}, 1, {0, 0, 0}};
        bytes.append(reinterpret_cast<const char*>(&color), sizeof(color));
        bytes.append(reinterpret_cast<const char*>(&fade), sizeof(fade));
        return bytes;
    }

    // Empty until Enter has made the folder, which is how the destructor knows there is nothing to
    // undo.
    std::string root_;
    std::string previous_;
};

}  // namespace kelvo_test
