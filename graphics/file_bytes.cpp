#include "graphics/file_bytes.h"

#include <fstream>
#include <new>

bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes, std::string* problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        if (problem != nullptr) {
            *problem = "could not be opened";
        }
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size < 0 || !file) {
        if (problem != nullptr) {
            *problem = "could not be read";
        }
        return false;
    }
    // A file too large for memory is refused like any unreadable one.
    try {
        bytes.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        if (problem != nullptr) {
            *problem = "is too large to read";
        }
        return false;
    }
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        bytes.clear();
        if (problem != nullptr) {
            *problem = "could not be read";
        }
        return false;
    }
    return true;
}
