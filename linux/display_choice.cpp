// What the native game makes of the desktop's facts (display_choice.h).
#include "linux/display_choice.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/screen_fit.h"

namespace native {

namespace {

constexpr double kBaseDpi = 96.0;

const char* SkipBlanks(const char* c, const char* end) {
    while (c < end && (*c == ' ' || *c == '\t')) {
        ++c;
    }
    return c;
}

// Digits with an optional fraction ("192", "144.5"), and only blanks after them; 0 for anything
// else. (strtod would follow the C library's locale.)
double ReadNumber(const char* c, const char* end) {
    double value = 0.0;
    for (; c < end && *c >= '0' && *c <= '9'; ++c) {
        value = value * 10.0 + (*c - '0');
    }
    if (c < end && *c == '.') {
        double place = 0.1;
        for (++c; c < end && *c >= '0' && *c <= '9'; ++c, place /= 10.0) {
            value += (*c - '0') * place;
        }
    }
    return SkipBlanks(c, end) == end ? value : 0.0;
}

}  // namespace

double ScaleOfResources(const char* resources) {
    if (resources == nullptr) {
        return 1.0;
    }
    static const char kName[] = "Xft.dpi";
    const size_t nameLength = sizeof(kName) - 1;
    double dpi = 0.0;
    // One resource a line, "name:\tvalue"; a later line of the same name overrides an earlier.
    // (A line shorter than the name differs from it at its line end.)
    for (const char* line = resources; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) {
            end = line + std::strlen(line);
        }
        const char* c = SkipBlanks(line, end);
        if (std::strncmp(c, kName, nameLength) == 0) {
            c = SkipBlanks(c + nameLength, end);
            if (c < end && *c == ':') {
                dpi = ReadNumber(SkipBlanks(c + 1, end), end);
            }
        }
        line = *end == '\0' ? end : end + 1;
    }
    return std::max(1.0, dpi / kBaseDpi);
}

WindowSize ChooseWindowSize(int clientWidth, int clientHeight, double scale, int roomWidth,
                            int roomHeight) {
    // No X window is larger than 65535 pixels a side; nor is a Wayland surface in practice.
    int width = static_cast<int>(std::lround(std::min(clientWidth * scale, 65535.0)));
    int height = static_cast<int>(std::lround(std::min(clientHeight * scale, 65535.0)));
    if (roomWidth > 0 && roomHeight > 0) {
        width = std::min(width, roomWidth);
        height = std::min(height, roomHeight);
    }
    const player_rules::FitRect fit = player_rules::FitFourByThree(width, height);
    return fit.width > 0 ? WindowSize{fit.width, fit.height} : WindowSize{4, 3};
}

bool StartsFullScreen(int argumentCount, const char* const* arguments,
                      const char* currentDesktop, const char* steamDeck) {
    for (int i = 0; i < argumentCount; ++i) {
        if (arguments[i] != nullptr && std::strcmp(arguments[i], "--fullscreen") == 0) {
            return true;
        }
    }
    if (steamDeck != nullptr && std::strcmp(steamDeck, "1") == 0) {
        return true;
    }
    // A list such as "KDE" or "ubuntu:GNOME".
    for (const char* name = currentDesktop; name != nullptr && *name != '\0';) {
        const char* end = std::strchr(name, ':');
        const size_t length = end == nullptr ? std::strlen(name) : static_cast<size_t>(end - name);
        if (length == 9 && strncasecmp(name, "gamescope", 9) == 0) {
            return true;
        }
        name = end == nullptr ? name + length : end + 1;
    }
    return false;
}

}  // namespace native
