#include "graphics/file_bytes.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <new>

bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes, std::string* problem) {
    // A folder or a device has no size to read whole (some systems open folders as files and
    // report an absurd size for them).
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        if (problem != nullptr) {
            *problem = "is not a file";
        }
        return false;
    }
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
