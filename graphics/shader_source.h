// Reads a shader source file whole into a NUL-terminated block for glShaderSource.
#pragma once

#include <cstdint>
#include <string>

// sourceBuffer is set to null first and receives a malloc block of the file size plus one; the
// caller frees it whenever it is non-null afterwards, whatever the result. On false,
// errorMessage (when not null) is replaced by the failure text; nothing is written elsewhere.
bool ReadShaderSourceFile(const char* path, char** sourceBuffer, uint32_t* sourceSize,
                          std::string* errorMessage);
