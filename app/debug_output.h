// The game's one way to the debugger output. It also keeps the first message of the run, so
// that a start-up that fails can tell the player why.
#pragma once

#include <string>

// Writes the text with one OutputDebugStringA call, adding no prefix and no line end.
void WriteDebugMessage(const std::string& text);

// The first text written since the program started (or since ForgetDebugMessages), or empty.
const std::string& FirstDebugMessage();
void ForgetDebugMessages();
