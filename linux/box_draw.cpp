// The side's own message box's picture: fonts found through fontconfig (DejaVu Sans where it is
// installed, the nearest sans-serif font of any other distribution), text rendered by SDL_ttf,
// and the rest drawn pixel by pixel in software, with the page's dialog's colours. box.cpp calls
// these; nothing here touches OpenGL or the screen.
#include "linux/box_draw.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

namespace native {

namespace {

// 0xAARRGGBB, as the picture's pixels are.
constexpr Uint32 kFrame = 0xFF888888;
constexpr Uint32 kPaper = 0xFFFFFFFF;  // behind the caption and the text
constexpr Uint32 kBand = 0xFFF0F0F0;   // behind the buttons
// A button's face: a tint, which no edge of the text's black on white has (the end-to-end
// tests find the buttons by it).
constexpr Uint32 kFace = 0xFFE2E5EA;
constexpr Uint32 kFacePressed = 0xFFCCE4F7;
constexpr Uint32 kEdge = 0xFFADADAD;  // a button's
constexpr Uint32 kFocus = 0xFF1F5FBF;
constexpr Uint32 kTrack = 0xFFEBEBEB;  // the text's scroll bar
constexpr Uint32 kThumb = 0xFFA8A8A8;
constexpr SDL_Color kInk = {0, 0, 0, 255};
constexpr SDL_Color kWhiteInk = {255, 255, 255, 255};

// Pixel sizes at a scale of 1: the page's dialog's.
constexpr int kTextSize = 14;
constexpr int kCaptionSize = 13;
constexpr int kGlyphSize = 22;

struct IconLook {
    Uint32 disc;
    Uint16 mark;  // the character on it; 0 for the error's cross, which is drawn
    SDL_Color ink;
};

IconLook LookOf(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::kError:
            return {0xFFC42B1C, 0, kWhiteInk};
        case BoxIcon::kQuestion:
            return {0xFF1F5FBF, '?', kWhiteInk};
        case BoxIcon::kWarning:
            return {0xFFE0A800, '!', kInk};
        default:
            return {0xFF1F5FBF, 'i', kWhiteInk};
    }
}

// The installed font that best matches a fontconfig pattern, at `size` pixels.
TTF_Font* OpenMatchingFont(const char* name, int size, bool bold) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (pattern == nullptr) {
        return nullptr;
    }
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return nullptr;
    }
    TTF_Font* font = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        font = TTF_OpenFontIndex(reinterpret_cast<const char*>(file), size, index);
    }
    FcPatternDestroy(match);
    // A family with no bold face of its own: SDL_ttf makes its strokes bolder.
    if (font != nullptr && bold && weight < FC_WEIGHT_BOLD) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    return font;
}

int TextWidth(TTF_Font* font, const std::string& text) {
    int width = 0;
    int height = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0) {
        return 0;
    }
    return width;
}

void Fill(SDL_Surface* picture, const BoxRect& area, Uint32 colour) {
    const SDL_Rect rect = {area.x, area.y, area.w, area.h};
    SDL_FillRect(picture, &rect, colour);
}

// A frame `thickness` pixels wide just inside `area`.
void Outline(SDL_Surface* picture, const BoxRect& area, int thickness, Uint32 colour) {
    Fill(picture, {area.x, area.y, area.w, thickness}, colour);
    Fill(picture, {area.x, area.y + area.h - thickness, area.w, thickness}, colour);
    Fill(picture, {area.x, area.y, thickness, area.h}, colour);
    Fill(picture, {area.x + area.w - thickness, area.y, thickness, area.h}, colour);
}

// `colour` over the pixel at (x, y), covering the given part of it.
void Blend(SDL_Surface* picture, int x, int y, Uint32 colour, float coverage) {
    if (x < 0 || y < 0 || x >= picture->w || y >= picture->h || coverage <= 0.0f) {
        return;
    }
    Uint32* pixel = reinterpret_cast<Uint32*>(static_cast<Uint8*>(picture->pixels) +
                                              y * picture->pitch) + x;
    const float a = std::min(coverage, 1.0f);
    Uint32 mixed = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const float under = static_cast<float>((*pixel >> shift) & 0xFF);
        const float over = static_cast<float>((colour >> shift) & 0xFF);
        mixed |= static_cast<Uint32>(std::lround(under + (over - under) * a)) << shift;
    }
    *pixel = mixed;
}

// A shape given by each pixel's distance outside its edge (negative inside), smoothed over a
// pixel, within `area`.
template <typename Outside>
void Shape(SDL_Surface* picture, const BoxRect& area, Uint32 colour, Outside outside) {
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            const float distance = outside(static_cast<float>(x) + 0.5f,
                                           static_cast<float>(y) + 0.5f);
            Blend(picture, x, y, colour, 0.5f - distance);
        }
    }
}

// A line from (x0, y0) to (x1, y1), `width` pixels wide, with round ends.
void Stroke(SDL_Surface* picture, const BoxRect& area, float x0, float y0, float x1, float y1,
            float width, Uint32 colour) {
    Shape(picture, area, colour, [=](float x, float y) {
        const float dx = x1 - x0;
        const float dy = y1 - y0;
        const float along = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy),
                                       0.0f, 1.0f);
        return std::hypot(x - (x0 + along * dx), y - (y0 + along * dy)) - width / 2;
    });
}

// Text at (x, y), its line's top left, shown only within `clip`.
void DrawText(SDL_Surface* picture, TTF_Font* font, const std::string& text, int x, int y,
              SDL_Color ink, const BoxRect& clip) {
    if (text.empty()) {
        return;
    }
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), ink);
    if (rendered == nullptr) {
        return;
    }
    const SDL_Rect clipRect = {clip.x, clip.y, clip.w, clip.h};
    SDL_SetClipRect(picture, &clipRect);
    SDL_Rect place = {x, y, rendered->w, rendered->h};
    SDL_BlitSurface(rendered, nullptr, picture, &place);
    SDL_SetClipRect(picture, nullptr);
    SDL_FreeSurface(rendered);
}

void DrawIcon(SDL_Surface* picture, const BoxRect& area, BoxIcon icon, TTF_Font* glyph) {
    const IconLook look = LookOf(icon);
    const float cx = static_cast<float>(area.x) + static_cast<float>(area.w) / 2;
    const float cy = static_cast<float>(area.y) + static_cast<float>(area.h) / 2;
    const float radius = static_cast<float>(area.w) / 2;
    Shape(picture, area, look.disc,
          [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; });
    if (look.mark == 0) {
        const float arm = radius * 0.38f;
        const float width = radius * 0.16f;
        Stroke(picture, area, cx - arm, cy - arm, cx + arm, cy + arm, width, kPaper);
        Stroke(picture, area, cx - arm, cy + arm, cx + arm, cy - arm, width, kPaper);
        return;
    }
    // The mark's ink in the middle of the disc (its line box would sit it too low).
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
    int advance = 0;
    if (TTF_GlyphMetrics(glyph, look.mark, &minX, &maxX, &minY, &maxY, &advance) != 0) {
        return;
    }
    const char mark[] = {static_cast<char>(look.mark), 0};
    const int x = static_cast<int>(std::lround(cx - static_cast<float>(minX + maxX) / 2));
    const int y = static_cast<int>(
        std::lround(cy - static_cast<float>(TTF_FontAscent(glyph) - maxY) -
                    static_cast<float>(maxY - minY) / 2));
    DrawText(picture, glyph, mark, x, y, look.ink, area);
}

// A button, with a ring around it (two edges wide, an edge off it) where it has the focus.
void DrawButton(SDL_Surface* picture, const BoxRect& area, int line, const char* label,
                TTF_Font* font, bool focused, bool pressed) {
    Fill(picture, area, pressed ? kFacePressed : kFace);
    Outline(picture, area, line, kEdge);
    if (focused) {
        Outline(picture, {area.x - 3 * line, area.y - 3 * line, area.w + 6 * line,
                          area.h + 6 * line},
                2 * line, kFocus);
    }
    const int width = TextWidth(font, label);
    DrawText(picture, font, label, area.x + (area.w - width) / 2,
             area.y + (area.h - TTF_FontLineSkip(font)) / 2, kInk, area);
}

}  // namespace

bool OpenBoxFonts(BoxFonts* fonts, double scale) {
    if (!FcInit()) {
        return false;
    }
    const auto size = [scale](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };
    fonts->text = OpenMatchingFont("DejaVu Sans", size(kTextSize), false);
    fonts->caption = OpenMatchingFont("DejaVu Sans:bold", size(kCaptionSize), true);
    fonts->glyph = OpenMatchingFont("DejaVu Sans:bold", size(kGlyphSize), true);
    if (fonts->text == nullptr || fonts->caption == nullptr || fonts->glyph == nullptr) {
        CloseBoxFonts(fonts);
        return false;
    }
    return true;
}

void CloseBoxFonts(BoxFonts* fonts) {
    for (TTF_Font** font : {&fonts->text, &fonts->caption, &fonts->glyph}) {
        if (*font != nullptr) {
            TTF_CloseFont(*font);
            *font = nullptr;
        }
    }
}

BoxMeasures MeasureBox(const BoxFonts& fonts, const BoxChoices& choices,
                       const std::string& caption, int screenWidth, int screenHeight,
                       double scale) {
    BoxMeasures measures;
    TTF_Font* text = fonts.text;
    measures.measureText = [text](const std::string& run) { return TextWidth(text, run); };
    measures.lineHeight = TTF_FontLineSkip(fonts.text);
    measures.captionWidth = TextWidth(fonts.caption, caption);
    measures.captionLineHeight = TTF_FontLineSkip(fonts.caption);
    for (int i = 0; i < choices.count; ++i) {
        measures.labelWidths[i] = TextWidth(fonts.text, choices.buttons[i].label);
    }
    measures.screenWidth = screenWidth;
    measures.screenHeight = screenHeight;
    measures.scale = scale;
    return measures;
}

void DrawBox(SDL_Surface* picture, const BoxLayout& layout, const BoxChoices& choices,
             BoxIcon icon, const std::string& caption, const BoxFonts& fonts,
             const BoxLook& look) {
    const int line = layout.line;
    SDL_FillRect(picture, nullptr, kFrame);
    Fill(picture, {line, line, layout.width - 2 * line, layout.band.y - line}, kPaper);
    DrawText(picture, fonts.caption, caption, layout.caption.x, layout.caption.y, kInk,
             layout.caption);
    if (icon != BoxIcon::kNone) {
        DrawIcon(picture, layout.icon, icon, fonts.glyph);
    }

    const BoxRect& text = layout.text;
    const int first = look.scroll / layout.lineHeight;
    for (int i = first; i < static_cast<int>(layout.lines.size()); ++i) {
        const int y = text.y + i * layout.lineHeight - look.scroll;
        if (y >= text.y + text.h) {
            break;
        }
        DrawText(picture, fonts.text, layout.lines[i], text.x, y, kInk, text);
    }
    const int hidden = MaxScroll(layout);
    if (hidden > 0) {
        // Where the part shown lies in the whole.
        const BoxRect& track = layout.track;
        const int thumb = std::max(3 * track.w, track.h * text.h / layout.textHeight);
        Fill(picture, track, kTrack);
        Fill(picture, {track.x, track.y + (track.h - thumb) * look.scroll / hidden, track.w, thumb},
             kThumb);
    }

    Fill(picture, layout.band, kBand);
    for (int i = 0; i < layout.count; ++i) {
        DrawButton(picture, layout.buttons[i], line, choices.buttons[i].label, fonts.text,
                   i == look.focused, i == look.pressed);
    }
}

}  // namespace native
