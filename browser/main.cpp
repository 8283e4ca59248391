// The page's program: WinMain with what Windows would pass, then the page learns the exit code.
#include "app/win_main.h"
#include "browser/internal.h"

int main() {
    const int exitCode = WinMain(browser::Handle<HINSTANCE>(0x400000), nullptr,
                                 const_cast<LPSTR>(""), SW_SHOWDEFAULT);
    kelvo_page_end(exitCode);
    return exitCode;
}
