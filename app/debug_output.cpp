/*
 * Every text goes to the debugger, but the store is filled only while empty, so an empty text
 * never claims it.
 */
#include "app/debug_output.h"

#include "platform/platform.h"

namespace {
std::string g_firstDebugMessage;
}

void WriteDebugMessage(const std::string& text) {
    OutputDebugStringA(text.c_str());
    if (g_firstDebugMessage.empty()) {
        g_firstDebugMessage = text;
    }
}

const std::string& FirstDebugMessage() {
    return g_firstDebugMessage;
}

void ForgetDebugMessages() {
    g_firstDebugMessage.clear();
}
