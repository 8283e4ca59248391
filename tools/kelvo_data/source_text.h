// The readable sources of the game's data: parsing them into records and writing records back
// in the same syntax. Line-based; '#' at the start of a line or after a blank starts a comment.
#pragma once

#include <string>

#include "data_formats.h"

// Each parser returns false with "FILE:LINE: sentence" in `errorMessage` (if not null) at the
// first statement it cannot accept. `fileName` is used only in that message.
bool ParseMeshSource(const std::string& text, const std::string& fileName, MeshData* mesh,
                     std::string* errorMessage);
bool ParseMaterialSource(const std::string& text, const std::string& fileName,
                         MaterialData* material, std::string* errorMessage);
bool ParseProgramSource(const std::string& text, const std::string& fileName,
                        ProgramData* program, std::string* errorMessage);

// Writers: the statements that the parsers read back to the same records, floats with nine
// significant digits so that every value survives exactly.
std::string FormatMeshSource(const MeshData& mesh);
std::string FormatMaterialSource(const MaterialData& material);
std::string FormatProgramSource(const ProgramData& program);
