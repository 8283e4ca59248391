// Reads a data file whole, as raw bytes, into one buffer of exactly the file's size.
#pragma once

#include <string>
#include <vector>

// On false, problem (when not null) says what went wrong in a few words, for the caller's
// sentence: "could not be opened", "is not a file", "could not be read", "is too large to read".
bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes, std::string* problem);
