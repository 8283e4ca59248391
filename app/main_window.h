// The one top-level window: its class, creation with an 800 by 600 client area, its window
// procedure, and destruction. Failures are shown in message boxes, as nothing else can show
// them before the game runs.
#pragma once

#include <string>

#include "app/resource.h"
#include "platform/platform.h"

constexpr const char* kMainWindowClassName = "[Orin]'s Main Window Class";
constexpr const char* kMainWindowTitle = "[Orin]'s Kelvo Game";
constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

// Null while no main window exists. The window procedure clears it on WM_NCDESTROY.
extern HWND g_mainWindow;

ATOM RegisterMainWindowClass(HINSTANCE instance);
// The shown window with its 800 by 600 client area, or null; no window is left after a failure.
HWND CreateMainWindow(HINSTANCE instance, int initialShowState);
LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// True when no main window exists afterwards.
bool DestroyMainWindow();
bool UnregisterMainWindowClass(HINSTANCE instance);

// Shows a failure of the shell: the sentence followed by the system's text for the last error.
void ShowWindowsFailure(const char* sentence, const char* caption);
