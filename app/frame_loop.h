// The program's only loop: messages first, a frame whenever the queue is empty.
#pragma once

// Runs until WM_QUIT, releases the scene and hands back the quit message's code.
bool RunFrameLoop(int& exitCode);
