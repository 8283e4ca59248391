// The fastest a frame of this scene can be under the same driver and input polls: one frame's
// OpenGL calls, recorded from a real game frame and replayed straight against the entry-point
// table and OpenGL, with the game's key polls and frame-timer read, and no game code between.
#pragma once

// Runs one real game frame with the table's drawing functions recorded, and keeps what they were
// given (programs, uniform locations and values, matrices, vertex arrays). Needs a completed
// scene set-up. False, with the reason written, if the frame made a call the replay cannot make.
bool CaptureLimitFrame();

// One frame of the recording: the frame-timer read, the nine key polls, the game's clear, the
// recorded scene calls with the render states and draws that go with them, the swap.
void RunLimitFrame();
