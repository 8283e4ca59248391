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
// The next input event as a window message; 0 when none is waiting.
int kelvo_page_next_event(uint32_t* message, uint32_t* wParam, int32_t* lParam);
int kelvo_page_key_state(int virtualKey);
// A message box on the page; waits for its answer (IDOK, IDYES, ...), the browser running
// meanwhile.
int kelvo_page_message_box(const char* caption, const char* text, unsigned type);
// The page's clock, which stands still while the page is hidden.
double kelvo_page_now_ms();
void kelvo_page_debug_output(const char* text);
// WebGL2 on the canvas; 0 when the browser offers none.
int kelvo_page_create_context();
void kelvo_page_make_current(int context);
void kelvo_page_delete_context(int context);
// Waits for the animation frame of the next game frame (the browser runs meanwhile).
void kelvo_page_wait_for_frame();
void kelvo_page_end(int exitCode);
// The page's files: a file's size, -1 for no such path, -2 for a folder; and a file's bytes
// from an offset, the number copied.
long kelvo_page_file_size(const char* path);
long kelvo_page_file_read(const char* path, long offset, void* buffer, long count);
}

namespace browser {

using namespace system_rules;  // the side's state (Side()) and Windows' error codes

// The window whose canvas the page's input goes to: the last one alive.
Window* PageWindow();

}  // namespace browser
