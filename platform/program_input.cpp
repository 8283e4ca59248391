// The window system's calls that meet a side's input, for the sides that run the game as a
// program: the message pump and GetAsyncKeyState, which take what input came (the side's
// TakeSideInput) into the queue and the key table first, and message boxes around the side's own
// box (ShowSideBox).
#include "platform/program_side.h"

using namespace system_rules;

namespace {

WindowSystem& Windows() {
    return Side().windowSystem;
}

}  // namespace

// The box's modal loop as far as a side needs one: what is queued goes to its window before the
// box opens, and the side's box holds the program until it is answered, as Windows' does.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!IsOwnerWindow(Windows(), owner)) {
        SetSideError(kErrorInvalidWindowHandle);
        return 0;
    }
    TakeSideInput();
    if (RunModalLoop(Windows(), kSideWindowCalls)) {
        return IDOK;
    }
    // Windows' own caption for a box given none.
    const int answer = ShowSideBox(owner, caption == nullptr ? "Error" : caption,
                                   text == nullptr ? "" : text, type);
    Side().controllers.BoxClosed();
    return answer;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
    TakeSideInput();
    return PeekQueue(Windows(), msg, window, filterMin, filterMax, removeMessage,
                     &Side().lastError);
}

SHORT WINAPI GetAsyncKeyState(int virtualKey) {
    TakeSideInput();
    return Side().keys.State(virtualKey);
}
