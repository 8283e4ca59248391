// The Linux program: into the game's folder (its data/ beside the program, or where the package
// installs it), full screen if asked for, then WinMain with what Windows would pass; WinMain's
// exit code is the process's.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/win_main.h"
#include "linux/display_choice.h"
#include "linux/internal.h"

namespace {

bool HasData(const std::string& folder) {
    struct stat status;
    return stat((folder + "/data").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The game reads data/ below its working folder: the one beside the program (an unpacked
// tarball, a build), else the package's (/usr/games/kelvo and /usr/share/games/kelvo/data).
void EnterGameFolder() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        return;
    }
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));
    for (const std::string& candidate : {folder, folder + "/../share/games/kelvo"}) {
        if (HasData(candidate) && chdir(candidate.c_str()) == 0) {
            return;
        }
    }
}

// WinMain's command line as Windows passes it: the arguments after the program's name, separated
// by spaces, one with a space in it quoted.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        line += (i > 1 ? " " : "") + (quote ? '"' + argument + '"' : argument);
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    EnterGameFolder();
    // --fullscreen, or a Steam Deck's game mode; the game still gets every argument.
    native::SetFullScreenAtStart(native::StartsFullScreen(
        argc - 1, argv + 1, std::getenv("XDG_CURRENT_DESKTOP"), std::getenv("SteamDeck")));
    std::string commandLine = CommandLine(argc, argv);
    return WinMain(system_rules::SideHandle<HINSTANCE>(0x400000), nullptr, commandLine.data(),
                   SW_SHOWDEFAULT);
}
