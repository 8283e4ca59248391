// What the browser layer's modules share: the program side's state record (platform/
// program_side.h), and the page's side of the layer (page*.js), which the modules call for
// everything the page owns: the canvas, its events, dialogs, the clock, the console, WebGL and
// the data files.
#pragma once

#include <cstdint>

#include "platform/program_side.h"

// ---- The page (browser/page*.js) ----
extern "C" {
// The window: its title and icon, its client area's size and its visibility.
void kelvo_page_set_title(const char* title);
void kelvo_page_set_icon(int resource);
void kelvo_page_set_client_size(int width, int height);
void kelvo_page_show(int visible);
// The room the canvas has on the page now, in device pixels; 0 when the window is not shown or
// nothing changed since the last call.
int kelvo_page_room(int* width, int* height);
// The canvas's drawing buffer, in device pixels, and its size on the page.
void kelvo_page_set_canvas(int width, int height);
// The next raw input record (kind and three values, below); 0 when none is waiting.
int kelvo_page_next_input(int32_t* record);
// The connected controllers' state, at most `most` of them: how many.
int kelvo_page_read_pads(player_rules::PadState* pads, int most);
// A message box on the page, then its answer (IDOK, IDYES, ...) once it has one, the browser
// running meanwhile; 0 at once when the room on the page changed before it.
void kelvo_page_open_box(const char* caption, const char* text, unsigned type);
int kelvo_page_wait_box();
// The page's clock (performance.now()), and whether the page is shown: bit 0, shown now; bit 1,
// hidden at some time since the last call.
double kelvo_page_now_ms();
int kelvo_page_visibility();
void kelvo_page_debug_output(const char* text);
// WebGL2 on the canvas; 0 when the browser offers none.
int kelvo_page_create_context();
void kelvo_page_make_current(int context);
void kelvo_page_delete_context(int context);
// A frame is done (the page counts it); then the next animation frame, the browser running
// meanwhile: its time in milliseconds.
void kelvo_page_frame_done();
double kelvo_page_wait_animation_frame();
void kelvo_page_end(int exitCode);
// The page's files: a file's size, -1 for no such path, -2 for a folder; and a file's bytes
// from an offset, the number copied.
long kelvo_page_file_size(const char* path);
long kelvo_page_file_read(const char* path, long offset, void* buffer, long count);
}

namespace browser {

using namespace system_rules;  // the side's state (Side()) and Windows' error codes

// The kinds of the page's raw input records (kelvo_page_next_input): kind, then
enum PageInput : int32_t {
    kPageKeyDown = 1,     // virtual key, source (platform/key_table.h), 1 Alt | 2 repeat
    kPageKeyUp = 2,       // virtual key, source, 1 Alt
    kPageButtonDown = 3,  // x, y: the canvas's device pixels
    kPageButtonUp = 4,    // x, y
    kPageForget = 5,      // the sources whose keys count as up
    kPageClose = 6,       // the window's close control
};

// The window whose canvas the page's input goes to: the last one alive.
Window* PageWindow();
// The canvas's drawing buffer, in device pixels, as the layer last set it.
struct CanvasPixels {
    int width;
    int height;
};
CanvasPixels CanvasSize();
// Between frames: the canvas fitted to the room on the page (kept 4:3 in whole device pixels).
void LayOutPage();
// Between frames: the controllers' keys into the key table.
void PollControllers();

}  // namespace browser
