// What the fuzz targets share: a scratch folder as working directory with fixed companion files,
// a fresh process with a current context per input, and the checks that nothing leaked.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"

namespace kelvo_fuzz {

inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void WriteFile(const std::string& name, const void* data, size_t size) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        Fail("cannot write the input file");
    }
}

inline std::string& ScratchFolder() {
    static std::string folder;
    return folder;
}

// A campaign starts many processes; each takes its folder and files away when it ends.
inline void RemoveScratchFolder() {
    const std::string& folder = ScratchFolder();
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                unlink((folder + "/" + entry->d_name).c_str());
            }
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// Once per process: work in a private folder holding the given files, so that the paths inside
// an input can only reach files made here.
// The folder is made in memory where the system offers it: every input is written and read back,
// and a disk would make that the campaign's largest cost.
inline void EnterScratchFolder(const std::vector<std::pair<std::string, std::string>>& files) {
    char inMemory[] = "/dev/shm/kelvo-fuzz-XXXXXX";
    char onDisk[] = "/tmp/kelvo-fuzz-XXXXXX";
    char* folder = mkdtemp(inMemory);
    if (folder == nullptr) {
        folder = mkdtemp(onDisk);
    }
    if (folder == nullptr || chdir(folder) != 0) {
        Fail("cannot make the scratch folder");
    }
    ScratchFolder() = folder;
    std::atexit(RemoveScratchFolder);
    for (const auto& file : files) {
        WriteFile(file.first, file.second.data(), file.second.size());
    }
}

// Paths in an input stay inside the scratch folder when they hold no slash.
inline bool StaysInScratchFolder(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '/') {
            return false;
        }
    }
    return true;
}

// The graphics device is brought up once; each input starts with empty records on it.
inline void StartInput() {
    static const bool ready = (kelvo_test::ResetProcess(), kelvo_test::BringUpGraphicsDevice());
    if (!ready) {
        Fail("no graphics device");
    }
    fake::ClearRecords();
    ForgetDebugMessages();
}

// After the loaded objects were released: no GL object, file handle or system buffer is left,
// and no OpenGL call ran without a context, so the next input starts from the same state.
inline void CheckNothingLeft() {
    if (fake::LiveGlObjectCount() != 0) {
        Fail("an OpenGL object outlived its release");
    }
    if (fake::OpenFileHandles() != 0) {
        Fail("a file handle was left open");
    }
    if (fake::OutstandingLocalAllocations() != 0) {
        Fail("a system text buffer was not freed");
    }
    if (fake::GlCallsWithoutContext() != 0) {
        Fail("an OpenGL call ran without a context");
    }
    // Each input frees what it recorded, so libFuzzer's leak detection (which looks for more
    // allocations than frees in one input) only sees real leaks.
    fake::ClearRecords();
    ForgetDebugMessages();
}

}  // namespace kelvo_fuzz
