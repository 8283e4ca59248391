// Shader source files: read whole through the Win32 file calls into one malloc block with a NUL
// after the last byte, ready for glShaderSource. Called by the shader compile steps only; every
// failure becomes a text for the caller, nothing is written here.
#include "graphics/shader_source.h"

#include <cstdlib>

#include "app/windows_error.h"
#include "platform/platform.h"

namespace {

// The block size (file size + 1) must fit in 32 bits.
constexpr uint64_t kLargestFileSize = 0xFFFFFFFEu;

void SetText(std::string* errorMessage, const std::string& text) {
    if (errorMessage != nullptr) {
        *errorMessage = text;
    }
}

// Must run right after the failing call, before anything else can change the last error.
void SetWindowsFailure(std::string* errorMessage, const char* sentence) {
    if (errorMessage != nullptr) {
        *errorMessage = sentence + GetLastWindowsErrorMessage();
    }
}

// Sizes the open file, allocates the block and fills it. On false the block is gone.
bool ReadOpenFile(HANDLE file, const char* path, char** sourceBuffer, uint32_t* sourceSize,
                  std::string* errorMessage) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        SetWindowsFailure(errorMessage, "Windows failed to get the size of shader: ");
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    if (fileSize > kLargestFileSize) {
        SetText(errorMessage, "The shader file is too large to read: " + std::to_string(fileSize) +
                                  " bytes");
        return false;
    }

    const uint32_t blockSize = static_cast<uint32_t>(fileSize) + 1;
    *sourceSize = blockSize;
    *sourceBuffer = static_cast<char*>(std::malloc(blockSize));
    if (*sourceBuffer == nullptr) {
        SetText(errorMessage, "Failed to allocate " + std::to_string(blockSize) +
                                  " bytes to read in the shader program " + path);
        return false;
    }

    DWORD bytesRead = 0;
    bool read = ReadFile(file, *sourceBuffer, blockSize, &bytesRead, nullptr) != FALSE;
    if (!read) {
        SetWindowsFailure(errorMessage, "Windows failed to read the contents of shader: ");
    } else if (bytesRead != fileSize) {
        // Any other count means the file was written to between sizing and reading, and the
        // bytes before the terminator would not be the file.
        SetText(errorMessage,
                "Windows failed to read the contents of shader: the file changed while it was read");
        read = false;
    }
    if (!read) {
        std::free(*sourceBuffer);
        *sourceBuffer = nullptr;
        return false;
    }
    (*sourceBuffer)[fileSize] = '\0';
    return true;
}

}  // namespace

bool ReadShaderSourceFile(const char* path, char** sourceBuffer, uint32_t* sourceSize,
                          std::string* errorMessage) {
    *sourceBuffer = nullptr;
    // Others may read the file meanwhile, but not change or delete it.
    const HANDLE file = CreateFileA(path, FILE_GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SetWindowsFailure(errorMessage, "Windows failed to open the shader file: ");
        return false;
    }

    bool succeeded = ReadOpenFile(file, path, sourceBuffer, sourceSize, errorMessage);
    if (!CloseHandle(file) && succeeded) {
        // The block stays: it holds the whole file, and the caller frees it either way.
        SetWindowsFailure(errorMessage, "Windows failed to close the shader file handle: ");
        succeeded = false;
    }
    return succeeded;
}
