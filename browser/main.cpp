// The page's program: WinMain with what Windows would pass, then the page learns the exit code.
#include <emscripten/emscripten.h>
#include <malloc.h>

#include "app/win_main.h"
#include "browser/internal.h"

int main() {
    const int exitCode = WinMain(system_rules::SideHandle<HINSTANCE>(0x400000), nullptr,
                                 const_cast<LPSTR>(""), SW_SHOWDEFAULT);
    kelvo_page_end(exitCode);
    return exitCode;
}

// The bytes the allocator has handed out and not had back: what a leak would grow, inside a
// WebAssembly memory whose size only ever rises (scripts/web-bench reads it).
extern "C" EMSCRIPTEN_KEEPALIVE size_t kelvo_page_heap_in_use() {
    return mallinfo().uordblks;
}
