// Text for Windows errors, appended to every message about a failed Windows call.
#pragma once

#include <string>

#include "platform/platform.h"

// The system's text for the calling thread's last error, unchanged (its closing carriage return
// and line feed included), or "Unknown Windows Error" when the system has none.
std::string GetLastWindowsErrorMessage();

// The system's text for one error code, or "Unknown Windows Error".
std::string FormatWindowsErrorMessage(DWORD errorCode);
