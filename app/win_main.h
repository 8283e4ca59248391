// The process's entry point: start-up, the frame loop, shutdown.
#pragma once

#include "platform/platform.h"

constexpr const char* kStartupFailureCaption = "Kelvo Game Couldn't Start";

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int initialShowState);
