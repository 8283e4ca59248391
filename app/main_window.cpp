#include "app/main_window.h"

#include <cstring>

#include "app/windows_error.h"

HWND g_mainWindow = nullptr;

void ShowWindowsFailure(const char* sentence, const char* caption) {
    // The error text must be read before anything else can overwrite the last error.
    const std::string text = sentence + GetLastWindowsErrorMessage();
    MessageBoxA(nullptr, text.c_str(), caption, MB_ICONERROR);
}

ATOM RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass;
    std::memset(&windowClass, 0, sizeof(windowClass));
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = MainWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_KELVO_LARGE));
    windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_KELVO_SMALL));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BACKGROUND + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kMainWindowClassName;

    const ATOM atom = RegisterClassExA(&windowClass);
    if (atom == 0) {
        ShowWindowsFailure("Windows failed to register the main window's class: ",
                           "No Main Window Class");
    }
    return atom;
}

namespace {

// Reports a failure after the window exists, then takes the window down again.
HWND AbandonMainWindow(HWND window, const char* sentence) {
    ShowWindowsFailure(sentence, nullptr);
    if (!DestroyWindow(window)) {
        ShowWindowsFailure("Windows failed to destroy the main window after an error in creation: ",
                           nullptr);
    }
    return nullptr;
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, int initialShowState) {
    // No WS_THICKFRAME or WS_MAXIMIZEBOX: the size is fixed. No WS_VISIBLE: the window is shown
    // only once it has its final size.
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND window = CreateWindowExA(WS_EX_OVERLAPPEDWINDOW, kMainWindowClassName, kMainWindowTitle,
                                  style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        ShowWindowsFailure("Windows failed to create the main window: ", "No Main Window");
        return nullptr;
    }

    RECT outer;
    if (!GetWindowRect(window, &outer)) {
        return AbandonMainWindow(window,
                                 "Windows failed to get the coordinates of the main window: ");
    }
    RECT client;
    if (!GetClientRect(window, &client)) {
        return AbandonMainWindow(
            window, "Windows failed to get the dimensions of the main window's client area: ");
    }

    // Keep the position the system chose; grow the outer size by whatever the frame takes, so
    // the client area is exactly 800 by 600 on any desktop theme.
    const int width = outer.right - outer.left - client.right + kClientWidth;
    const int height = outer.bottom - outer.top - client.bottom + kClientHeight;
    if (!MoveWindow(window, outer.left, outer.top, width, height, TRUE)) {
        return AbandonMainWindow(window, "Windows failed to resize the main window: ");
    }

    ShowWindow(window, initialShowState);
    return window;
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCDESTROY:
            g_mainWindow = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_CHAR:
            if (wParam == VK_ESCAPE &&
                MessageBoxA(g_mainWindow, "Are you sure you want to quit?", "Exit Program?",
                            MB_YESNO | MB_ICONQUESTION) == IDYES) {
                PostQuitMessage(1);
                return 0;
            }
            break;  // any other character, or a declined Escape, goes to the default procedure
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool DestroyMainWindow() {
    if (g_mainWindow == nullptr) {
        return true;
    }
    if (!DestroyWindow(g_mainWindow)) {
        ShowWindowsFailure("Windows failed to destroy the main window: ",
                           "Couldn't Destroy Main Window");
        return false;
    }
    g_mainWindow = nullptr;  // the procedure has cleared it on WM_NCDESTROY already
    return true;
}

bool UnregisterMainWindowClass(HINSTANCE instance) {
    if (!UnregisterClassA(kMainWindowClassName, instance)) {
        ShowWindowsFailure("Windows failed to unregister the main window's class: ",
                           "Couldn't Unregister Main Window Class");
        return false;
    }
    return true;
}
