// What the benchmark programs share: their lines of output and the spread of a set of figures.
// Each line goes to the debugger output with the prefix "bench ", so a script running them under
// Wine can pick the figures out of everything else written there.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// One line of results; no line end is added.
void WriteBenchLine(const std::string& text);

// The text with a fixed number of decimals, as printf's %.Nf writes it.
std::string FormatFixed(double value, int decimals);

struct Spread {
    double minimum;
    double median;
    double maximum;
};

// The figures must not be empty.
Spread GetSpread(std::vector<double> figures);

// "min A, median B, max C", each with the given decimals.
std::string FormatSpread(const Spread& spread, int decimals);

// The game's window class and main window (g_mainWindow), made as the game's WinMain makes them.
// On failure writes why, leaves no class registered and returns false.
bool OpenGameWindow(HINSTANCE instance, int initialShowState);

// Destroys the main window and unregisters its class, as the game does before it exits.
void CloseGameWindow(HINSTANCE instance);

// Hands every pending message to its window procedure, one per pass, as the frame loop does
// before each frame. False once WM_QUIT has been taken.
bool DrainMessages();

// Notes the time at which a step of the start-up ended (at most eight steps are kept).
void MarkStartUpStep(const char* name);

// Takes this moment as the return of the first swapped frame and reports the time from the
// process's creation to it, with both as Unix time so that a script can also measure from the
// moment it started the process (or Wine), and the time each marked step took.
void WriteFirstSwapLine();
