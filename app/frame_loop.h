// The program's only loop: messages first, a frame whenever the queue is empty.
#pragma once

// Runs until WM_QUIT, releases the scene and hands back the quit message's code.
bool RunFrameLoop(int& exitCode);

// One frame: frame timer, game step, clear, scene, swap. The loop runs it whenever the queue is
// empty; it needs a completed scene set-up.
void RunFrame();

// A frame's clear: opaque black, depth 1, with depth writing turned on first.
void ClearFrame();
