// The side's own message box as plain arithmetic (box_layout.h): a type's buttons and keys, the
// text's lines, the parts' places. The measures are the page's dialog's, so that the two sides'
// boxes look alike (browser/index.html).
#include "linux/box_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace native {

namespace {

// Windows' answers that the game's own declarations leave out.
constexpr int kAbort = 3;     // IDABORT
constexpr int kRetry = 4;     // IDRETRY
constexpr int kIgnore = 5;    // IDIGNORE
constexpr int kTryAgain = 10;  // IDTRYAGAIN
constexpr int kContinue = 11;  // IDCONTINUE

struct Kind {
    BoxButton buttons[kMaxBoxButtons];
    int count;
};

// By the type's low four bits, as Windows lays them out.
const Kind kKinds[] = {
    {{{"OK", IDOK, 0}}, 1},                                                    // MB_OK
    {{{"OK", IDOK, 0}, {"Cancel", IDCANCEL, 0}}, 2},                           // MB_OKCANCEL
    {{{"Abort", kAbort, 'a'}, {"Retry", kRetry, 'r'}, {"Ignore", kIgnore, 'i'}}, 3},
    {{{"Yes", IDYES, 'y'}, {"No", IDNO, 'n'}, {"Cancel", IDCANCEL, 0}}, 3},    // MB_YESNOCANCEL
    {{{"Yes", IDYES, 'y'}, {"No", IDNO, 'n'}}, 2},                             // MB_YESNO
    {{{"Retry", kRetry, 'r'}, {"Cancel", IDCANCEL, 0}}, 2},                    // MB_RETRYCANCEL
    {{{"Cancel", IDCANCEL, 0}, {"Try Again", kTryAgain, 't'}, {"Continue", kContinue, 'c'}}, 3},
};

// The page's dialog's measures, in pixels at a scale of 1.
struct Sizes {
    int border = 1;
    int captionPadX = 10;
    int captionPadY = 6;
    int bodyPadX = 18;
    int bodyPadY = 20;
    int iconSize = 32;
    int iconGap = 14;
    int bandPadX = 12;
    int bandPadY = 10;
    int buttonPadX = 12;
    int buttonPadY = 7;
    int buttonMinWidth = 88;
    int buttonGap = 8;
    int minWidth = 280;
    int width = 480;      // the widest a box grows for its text, unless that is long
    int widthStep = 160;  // how much wider each try at a long text is
    int track = 5;        // the scroll bar's width, and its place from the box's right edge
    int trackInset = 12;
};

// The sizes on a desktop of that scale (2 for Xft.dpi 192, say).
Sizes SizesAt(double scale) {
    Sizes sizes;
    for (int* size : {&sizes.border, &sizes.captionPadX, &sizes.captionPadY, &sizes.bodyPadX,
                      &sizes.bodyPadY, &sizes.iconSize, &sizes.iconGap, &sizes.bandPadX,
                      &sizes.bandPadY, &sizes.buttonPadX, &sizes.buttonPadY,
                      &sizes.buttonMinWidth, &sizes.buttonGap, &sizes.minWidth, &sizes.width,
                      &sizes.widthStep, &sizes.track, &sizes.trackInset}) {
        *size = std::max(1, static_cast<int>(std::lround(*size * scale)));
    }
    return sizes;
}

bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The end of the longest start of `text` in whole characters that fits `width`; one character
// at least, so that every line takes something.
size_t FittingEnd(const std::string& text, int width, const MeasureText& measure) {
    std::vector<size_t> ends;  // after each character
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i == text.size() || StartsCharacter(text[i])) {
            ends.push_back(i);
        }
    }
    size_t low = 0;  // ends[low - 1] fits; none yet
    size_t high = ends.size();
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (measure(text.substr(0, ends[middle - 1])) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return ends.empty() ? text.size() : ends[std::max<size_t>(low, 1) - 1];
}

void WrapParagraph(const std::string& paragraph, int width, const MeasureText& measure,
                   std::vector<std::string>* lines) {
    std::string line;
    bool continued = false;  // a line after the paragraph's first, which has no indentation
    size_t at = 0;
    while (at < paragraph.size()) {
        const size_t wordStart = paragraph.find_first_not_of(' ', at);
        if (wordStart == std::string::npos) {
            break;  // spaces at the end show nothing
        }
        const size_t wordEnd = std::min(paragraph.find(' ', wordStart), paragraph.size());
        const std::string spaces = paragraph.substr(at, wordStart - at);
        const std::string word = paragraph.substr(wordStart, wordEnd - wordStart);
        at = wordEnd;
        std::string candidate = line + spaces + word;
        if (measure(candidate) <= width) {
            line = candidate;
            continue;
        }
        if (!line.empty()) {
            lines->push_back(line);
            line.clear();
            continued = true;
            candidate = word;
            if (measure(candidate) <= width) {
                line = candidate;
                continue;
            }
        }
        // Wider than a line by itself: broken between characters.
        while (measure(candidate) > width) {
            const size_t end = FittingEnd(candidate, width, measure);
            if (end >= candidate.size()) {
                break;
            }
            lines->push_back(candidate.substr(0, end));
            candidate.erase(0, end);
            continued = true;
        }
        line = candidate;
    }
    if (!line.empty() || !continued) {
        lines->push_back(line);
    }
}

struct Fixed {  // the parts of a layout that do not depend on its text
    int captionHeight;
    int buttonHeight;
    int bandHeight;
    int buttonsWidth;
    int buttonWidths[kMaxBoxButtons];
};

}  // namespace

BoxChoices ChoicesFor(UINT type) {
    const UINT kind = type & 0xF;
    const Kind& buttons = kind < sizeof(kKinds) / sizeof(kKinds[0]) ? kKinds[kind] : kKinds[0];
    BoxChoices choices = {};
    for (int i = 0; i < buttons.count; ++i) {
        choices.buttons[i] = buttons.buttons[i];
    }
    choices.count = buttons.count;
    choices.focused = std::min(static_cast<int>((type >> 8) & 0xF), buttons.count - 1);
    for (int i = 0; i < buttons.count; ++i) {
        if (buttons.buttons[i].answer == IDCANCEL) {
            choices.escape = IDCANCEL;
        }
        if (buttons.buttons[i].answer == IDNO) {
            choices.back = IDNO;
        }
    }
    if (buttons.count == 1) {
        choices.escape = buttons.buttons[0].answer;
    }
    if (choices.back == 0) {
        choices.back = choices.escape;
    }
    return choices;
}

int AnswerForLetter(const BoxChoices& choices, int key) {
    if (key <= 0 || key > 0x7F) {
        return 0;
    }
    const int letter = std::tolower(key);
    for (int i = 0; i < choices.count; ++i) {
        if (choices.buttons[i].letter != 0 && choices.buttons[i].letter == letter) {
            return choices.buttons[i].answer;
        }
    }
    return 0;
}

BoxIcon IconFor(UINT type) {
    switch (type & 0xF0) {
        case 0x10:
            return BoxIcon::kError;
        case 0x20:
            return BoxIcon::kQuestion;
        case 0x30:
            return BoxIcon::kWarning;
        case 0x40:
            return BoxIcon::kInformation;
        default:
            return BoxIcon::kNone;
    }
}

std::vector<std::string> WrapText(const std::string& text, int width, const MeasureText& measure) {
    std::vector<std::string> lines;
    std::string paragraph;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;  // CR LF is one break
            }
            WrapParagraph(paragraph, width, measure, &lines);
            paragraph.clear();
        } else if (c == '\t') {
            paragraph += "    ";
        } else {
            paragraph += c;
        }
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

BoxLayout LayOutBox(const BoxChoices& choices, bool hasIcon, const std::string& text,
                    const BoxMeasures& measures) {
    const Sizes z = SizesAt(measures.scale);
    const int screenWidth = measures.screenWidth > 0 ? measures.screenWidth : 1 << 15;
    const int screenHeight = measures.screenHeight > 0 ? measures.screenHeight : 1 << 15;
    const int widest = std::max(z.minWidth, screenWidth - 2 * kScreenMargin);
    const int tallest = std::max(0, screenHeight - 2 * kScreenMargin);

    Fixed fixed = {};
    fixed.captionHeight = measures.captionLineHeight + 2 * z.captionPadY;
    fixed.buttonHeight = measures.lineHeight + 2 * z.buttonPadY;
    fixed.bandHeight = fixed.buttonHeight + 2 * z.bandPadY;
    for (int i = 0; i < choices.count; ++i) {
        fixed.buttonWidths[i] =
            std::max(z.buttonMinWidth, measures.labelWidths[i] + 2 * z.buttonPadX);
        fixed.buttonsWidth += fixed.buttonWidths[i] + (i > 0 ? z.buttonGap : 0);
    }
    const int textLeft = z.border + z.bodyPadX + (hasIcon ? z.iconSize + z.iconGap : 0);
    const int chromeHeight =
        2 * z.border + fixed.captionHeight + 2 * z.bodyPadY + fixed.bandHeight;

    BoxLayout layout;
    layout.lineHeight = measures.lineHeight;
    layout.count = choices.count;
    // Wider for a text too long for the box's height, as far as the screen goes.
    for (int limit = std::min(z.width, widest);; limit = std::min(limit + z.widthStep, widest)) {
        const int textWidth = std::max(1, limit - textLeft - z.bodyPadX - z.border);
        layout.lines = WrapText(text, textWidth, measures.measureText);
        int widestLine = 0;
        for (const std::string& line : layout.lines) {
            widestLine = std::max(widestLine, measures.measureText(line));
        }
        layout.textHeight = static_cast<int>(layout.lines.size()) * measures.lineHeight;
        layout.width = std::max({z.minWidth, textLeft + widestLine + z.bodyPadX + z.border,
                                 measures.captionWidth + 2 * (z.captionPadX + z.border),
                                 fixed.buttonsWidth + 2 * (z.bandPadX + z.border)});
        layout.width = std::min(layout.width, std::max(limit, z.minWidth));
        if (chromeHeight + std::max(layout.textHeight, hasIcon ? z.iconSize : 0) <= tallest ||
            limit >= widest) {
            break;
        }
    }

    const int bodyTop = z.border + fixed.captionHeight;
    const int shownText =
        std::max(std::min(layout.textHeight, tallest - chromeHeight), measures.lineHeight);
    const int bodyHeight = std::max(shownText, hasIcon ? z.iconSize : 0);
    layout.height = chromeHeight + bodyHeight;
    layout.caption = {z.border + z.captionPadX, z.border + z.captionPadY,
                      layout.width - 2 * (z.border + z.captionPadX), measures.captionLineHeight};
    if (hasIcon) {
        layout.icon = {z.border + z.bodyPadX, bodyTop + z.bodyPadY, z.iconSize, z.iconSize};
    }
    // A text shorter than the icon sits level with its middle.
    layout.text = {textLeft, bodyTop + z.bodyPadY + (bodyHeight - shownText) / 2,
                   std::max(1, layout.width - textLeft - z.bodyPadX - z.border), shownText};
    layout.band = {z.border, bodyTop + 2 * z.bodyPadY + bodyHeight, layout.width - 2 * z.border,
                   fixed.bandHeight};
    int x = layout.band.x + layout.band.w - z.bandPadX - fixed.buttonsWidth;
    for (int i = 0; i < choices.count; ++i) {
        layout.buttons[i] = {x, layout.band.y + z.bandPadY, fixed.buttonWidths[i],
                             fixed.buttonHeight};
        x += fixed.buttonWidths[i] + z.buttonGap;
    }
    layout.line = z.border;
    if (MaxScroll(layout) > 0) {
        layout.track = {layout.width - z.trackInset, layout.text.y, z.track, layout.text.h};
    }
    return layout;
}

int ButtonAt(const BoxLayout& layout, int x, int y) {
    for (int i = 0; i < layout.count; ++i) {
        if (layout.buttons[i].Contains(x, y)) {
            return i;
        }
    }
    return -1;
}

int MaxScroll(const BoxLayout& layout) {
    return std::max(0, layout.textHeight - layout.text.h);
}

}  // namespace native
