// The page's input, as the browser reports it (page.js), into the program side's key table and
// message queue: keys, the left button at its place in client units, touch controls, the
// controllers, and the window's close control. The rules are platform/'s; this only reads the
// page's records.
#include "browser/internal.h"
#include "platform/screen_fit.h"

using namespace browser;

namespace {

// Up to this many controllers at once (the Gamepad API offers four in today's browsers).
constexpr int kMostPads = 8;

static_assert(sizeof(player_rules::PadState) == 12, "page.js writes a pad as three 4-byte words");

// A place on the canvas, in its device pixels, as client units of the window.
void ToClient(const Window& window, int x, int y, int* clientX, int* clientY) {
    const player_rules::FitRect canvas = {0, 0, CanvasSize().width, CanvasSize().height};
    player_rules::ToClientUnits(canvas, x, y, window.outer.right - window.outer.left,
                                window.outer.bottom - window.outer.top, clientX, clientY);
}

}  // namespace

namespace system_rules {

// What the page's events queued while the game was away.
void TakeSideInput() {
    KeyTable& keys = Side().keys;
    WindowSystem& windows = Side().windowSystem;
    int32_t record[4];
    while (kelvo_page_next_input(record) != 0) {
        const Window* window = PageWindow();
        const HWND handle = window == nullptr ? nullptr : window->handle;
        const uint8_t source = static_cast<uint8_t>(record[2]);
        int x = 0;
        int y = 0;
        switch (record[0]) {
            case kPageKeyDown:
                keys.Press(windows, handle, record[1], source, (record[3] & 1) != 0,
                           (record[3] & 2) != 0);
                break;
            case kPageKeyUp:
                keys.Release(windows, handle, record[1], source, (record[3] & 1) != 0);
                break;
            case kPageButtonDown:
            case kPageButtonUp:
                if (window != nullptr) {
                    ToClient(*window, record[1], record[2], &x, &y);
                }
                if (record[0] == kPageButtonDown) {
                    keys.PressButton(windows, handle, x, y);
                } else {
                    keys.ReleaseButton(windows, handle, x, y);
                }
                break;
            case kPageForget:
                keys.Forget(static_cast<uint8_t>(record[1]));
                break;
            case kPageClose:
                if (handle != nullptr) {
                    PostToQueue(windows, MakeMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0));
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace system_rules

namespace browser {

void PollControllers() {
    player_rules::PadState pads[kMostPads];
    const int count = kelvo_page_read_pads(pads, kMostPads);
    const Window* window = PageWindow();
    Side().controllers.Apply(Side().keys, Side().windowSystem,
                             window == nullptr ? nullptr : window->handle, pads, count);
}

}  // namespace browser
