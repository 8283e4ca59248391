// The native Linux game's own message box as arithmetic (linux/box_layout.cpp): which buttons
// and keys a Windows box type has, how its text wraps, and where a press or a touch lands. Its
// window, drawing and events are the end-to-end tests' (tests/e2e/test_box.py): a touch cannot
// be made under Xvfb, so where one lands is checked here.
#include "linux/box_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using native::BoxChoices;
using native::BoxIcon;
using native::BoxLayout;
using native::BoxMeasures;
using native::BoxRect;

constexpr UINT kOkCancel = 0x1;
constexpr UINT kAbortRetryIgnore = 0x2;
constexpr UINT kYesNoCancel = 0x3;
constexpr UINT kIconWarning = 0x30;
constexpr UINT kIconInformation = 0x40;
constexpr UINT kSecondDefault = 0x100;

// Ten pixels a character, however many bytes it takes.
int TenPerCharacter(const std::string& text) {
    int characters = 0;
    for (char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return 10 * characters;
}

std::vector<std::string> Wrap(const std::string& text, int width) {
    return native::WrapText(text, width, TenPerCharacter);
}

BoxMeasures Measures(int screenWidth, int screenHeight) {
    BoxMeasures measures;
    measures.measureText = TenPerCharacter;
    measures.lineHeight = 17;
    measures.captionWidth = 120;
    measures.captionLineHeight = 15;
    measures.labelWidths[0] = 30;
    measures.labelWidths[1] = 20;
    measures.screenWidth = screenWidth;
    measures.screenHeight = screenHeight;
    return measures;
}

bool Inside(const BoxRect& inner, const BoxRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

std::string Labels(const BoxChoices& choices) {
    std::string labels;
    for (int i = 0; i < choices.count; ++i) {
        labels += std::string(i > 0 ? "," : "") + choices.buttons[i].label;
    }
    return labels;
}

TEST(BoxChoices, EachTypeHasWindowsButtonsDefaultAndEscape) {
    struct Case {
        UINT type;
        const char* labels;
        int focused;
        int escape;  // Escape and a window manager's close
        int back;    // a controller's B
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, "OK", 0, IDOK, IDOK},
        {MB_YESNO | MB_ICONQUESTION, "Yes,No", 0, 0, IDNO},
        {MB_YESNO | kSecondDefault, "Yes,No", 1, 0, IDNO},
        {MB_OK | kSecondDefault, "OK", 0, IDOK, IDOK},  // no second button to be the default
        {kOkCancel, "OK,Cancel", 0, IDCANCEL, IDCANCEL},
        {kYesNoCancel, "Yes,No,Cancel", 0, IDCANCEL, IDNO},
        {kAbortRetryIgnore, "Abort,Retry,Ignore", 0, 0, 0},
        {0xF, "OK", 0, IDOK, IDOK},  // a kind Windows does not have
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const BoxChoices choices = native::ChoicesFor(c.type);
        EXPECT_EQ(Labels(choices), c.labels);
        EXPECT_EQ(choices.focused, c.focused);
        EXPECT_EQ(choices.escape, c.escape);
        EXPECT_EQ(choices.back, c.back);
    }
    const BoxChoices yesNo = native::ChoicesFor(MB_YESNO);
    EXPECT_EQ(yesNo.buttons[0].answer, IDYES);
    EXPECT_EQ(yesNo.buttons[1].answer, IDNO);
}

TEST(BoxChoices, LettersAnswerTheirButtonsInEitherCase) {
    const BoxChoices yesNo = native::ChoicesFor(MB_YESNO);
    EXPECT_EQ(native::AnswerForLetter(yesNo, 'y'), IDYES);
    EXPECT_EQ(native::AnswerForLetter(yesNo, 'N'), IDNO);
    EXPECT_EQ(native::AnswerForLetter(yesNo, 'o'), 0);
    EXPECT_EQ(native::AnswerForLetter(yesNo, 0), 0);
    EXPECT_EQ(native::AnswerForLetter(yesNo, 'n' | 0x40000000), 0);  // a key with no character
    // OK has no letter: Return and Escape answer it.
    EXPECT_EQ(native::AnswerForLetter(native::ChoicesFor(MB_OK), 'o'), 0);
}

TEST(BoxChoices, IconsByTheTypesIconBits) {
    EXPECT_EQ(native::IconFor(MB_OK), BoxIcon::kNone);
    EXPECT_EQ(native::IconFor(MB_ICONERROR), BoxIcon::kError);
    EXPECT_EQ(native::IconFor(MB_YESNO | MB_ICONQUESTION), BoxIcon::kQuestion);
    EXPECT_EQ(native::IconFor(kIconWarning), BoxIcon::kWarning);
    EXPECT_EQ(native::IconFor(kIconInformation | kSecondDefault), BoxIcon::kInformation);
}

TEST(WrapText, KeepsLineBreaksAndBreaksLongLines) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Are you sure you want to quit?", 1000, {"Are you sure you want to quit?"}},
        {"aaa bbb ccc", 70, {"aaa bbb", "ccc"}},           // exactly the width fits
        {"aaa bbb ccc", 69, {"aaa", "bbb", "ccc"}},
        {"a\r\nb\n\nc\rd", 1000, {"a", "b", "", "c", "d"}},  // CR LF is one break
        {"Unknown error\r\n", 1000, {"Unknown error"}},      // the system's texts end so
        {"\n\n", 1000, {}},
        {"", 1000, {}},
        {"  0:1(2): error", 1000, {"  0:1(2): error"}},      // a log's indentation stays
        {"  aaa bbb", 60, {"  aaa", "bbb"}},                  // only on its first line
        {"aaa    bbb   ", 1000, {"aaa    bbb"}},
        {"a\tb", 1000, {"a    b"}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},           // a word wider than a line
        {"xx abcdefghij yy", 40, {"xx", "abcd", "efgh", "ij", "yy"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 20,      // never inside a character
         {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"abc", 5, {"a", "b", "c"}},                          // narrower than a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Wrap(c.text, c.width), c.lines);
    }
}

TEST(BoxLayout, QuitBoxButtonsSitLeftToRightInTheBand) {
    const BoxChoices choices = native::ChoicesFor(MB_YESNO | MB_ICONQUESTION);
    const BoxLayout box = native::LayOutBox(choices, true, "Are you sure you want to quit?",
                                            Measures(1280, 1024));
    EXPECT_GE(box.width, 280);
    EXPECT_LE(box.width, 480);
    ASSERT_EQ(box.count, 2);
    const BoxRect whole = {0, 0, box.width, box.height};
    const BoxRect& yes = box.buttons[0];
    const BoxRect& no = box.buttons[1];
    EXPECT_TRUE(Inside(yes, box.band));
    EXPECT_TRUE(Inside(no, box.band));
    EXPECT_TRUE(Inside(box.band, whole));
    EXPECT_TRUE(Inside(box.text, whole));
    EXPECT_LT(yes.x + yes.w, no.x);
    EXPECT_EQ(yes.w, 88);  // the narrowest a button is
    EXPECT_EQ(no.x + no.w, box.band.x + box.band.w - 12);
    EXPECT_EQ(box.lines, std::vector<std::string>{"Are you sure you want to quit?"});
    // A line shorter than the icon sits level with its middle.
    EXPECT_NEAR(2 * box.text.y + box.text.h, 2 * box.icon.y + box.icon.h, 1);
    EXPECT_EQ(native::MaxScroll(box), 0);
}

TEST(BoxLayout, NoTextAndALongCaptionKeepTheBoxAsItIs) {
    const BoxChoices ok = native::ChoicesFor(MB_OK);
    const BoxLayout empty = native::LayOutBox(ok, false, "", Measures(1280, 1024));
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.width, 280);
    EXPECT_EQ(native::MaxScroll(empty), 0);

    // A caption wider than a box is cut, not the box widened.
    BoxMeasures measures = Measures(1280, 1024);
    measures.captionWidth = 2000;
    const BoxLayout cut = native::LayOutBox(ok, true, "Text", measures);
    EXPECT_EQ(cut.width, 480);
    EXPECT_EQ(cut.caption.x + cut.caption.w, cut.width - 11);
}

TEST(BoxLayout, ADesktopsScaleScalesEverything) {
    // Fonts twice as large at twice the scale: the same box, every measure doubled.
    BoxMeasures twice = Measures(2560, 2048);
    twice.measureText = [](const std::string& text) { return 2 * TenPerCharacter(text); };
    twice.lineHeight *= 2;
    twice.captionWidth *= 2;
    twice.captionLineHeight *= 2;
    twice.labelWidths[0] *= 2;
    twice.labelWidths[1] *= 2;
    twice.scale = 2.0;
    const BoxChoices yesNo = native::ChoicesFor(MB_YESNO | MB_ICONQUESTION);
    const std::string text = "Are you sure you want to quit? " + std::string(60, 'x');
    const BoxLayout one = native::LayOutBox(yesNo, true, text, Measures(1280, 1024));
    const BoxLayout two = native::LayOutBox(yesNo, true, text, twice);
    const auto twiceAsLarge = [](const BoxRect& small, const BoxRect& large) {
        return 2 * small.x == large.x && 2 * small.y == large.y && 2 * small.w == large.w &&
               2 * small.h == large.h;
    };
    EXPECT_EQ(two.width, 2 * one.width);
    EXPECT_EQ(two.height, 2 * one.height);
    EXPECT_EQ(two.lines, one.lines);
    EXPECT_EQ(two.line, 2);
    const std::pair<BoxRect, BoxRect> parts[] = {
        {one.text, two.text},   {one.icon, two.icon},
        {one.caption, two.caption}, {one.band, two.band},
        {one.buttons[0], two.buttons[0]}, {one.buttons[1], two.buttons[1]}};
    for (const auto& [small, large] : parts) {
        EXPECT_TRUE(twiceAsLarge(small, large))
            << large.x << "," << large.y << " " << large.w << "x" << large.h;
    }
}

TEST(BoxLayout, APressLandsOnTheButtonUnderIt) {
    const BoxLayout box =
        native::LayOutBox(native::ChoicesFor(MB_YESNO), true, "Quit?", Measures(1280, 1024));
    const BoxRect& yes = box.buttons[0];
    const BoxRect& no = box.buttons[1];
    struct Case {
        int x;
        int y;
        int button;
    };
    const Case cases[] = {
        {yes.x + yes.w / 2, yes.y + yes.h / 2, 0},
        {no.x + no.w / 2, no.y + no.h / 2, 1},
        {yes.x, yes.y, 0},                      // its first pixel
        {no.x + no.w - 1, no.y + no.h - 1, 1},  // its last
        {yes.x + yes.w, yes.y + yes.h / 2, -1},  // the gap between them
        {no.x + no.w, no.y, -1},
        {yes.x, yes.y - 1, -1},
        {yes.x - 1, yes.y + yes.h / 2, -1},
        {no.x, no.y + no.h, -1},
        {box.text.x, box.text.y, -1},  // the text
        {-5, -5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(native::ButtonAt(box, c.x, c.y), c.button);
    }
}

TEST(BoxLayout, ALongTextStaysOnTheScreenAndScrolls) {
    std::string log = "Kelvo could not start, so it will close now.\n\nThe shader failed:\n";
    for (int i = 0; i < 200; ++i) {
        log += "0:" + std::to_string(i) + "(13): error: `value" + std::to_string(i) +
               "' undeclared, and a little more to make the line long\n";
    }
    const native::BoxChoices ok = native::ChoicesFor(MB_OK | MB_ICONERROR);
    const BoxLayout box = native::LayOutBox(ok, true, log, Measures(1280, 800));
    EXPECT_LE(box.width, 1280 - 2 * native::kScreenMargin);
    EXPECT_LE(box.height, 800 - 2 * native::kScreenMargin);
    EXPECT_GT(box.width, 480);  // wider first, to show as much as it can
    EXPECT_GT(native::MaxScroll(box), 0);
    EXPECT_EQ(native::MaxScroll(box), box.textHeight - box.text.h);
    // Its scroll bar beside the text, inside the box.
    EXPECT_GT(box.track.x, box.text.x + box.text.w);
    EXPECT_LT(box.track.x + box.track.w, box.width);
    EXPECT_EQ(box.track.h, box.text.h);
    EXPECT_TRUE(Inside(box.buttons[0], box.band));
    EXPECT_EQ(box.band.y + box.band.h, box.height - 1);
    for (const std::string& line : box.lines) {
        EXPECT_LE(TenPerCharacter(line), box.text.w) << line;
    }

    // Where it fits the screen's height at the usual width, it stays that narrow.
    const BoxLayout tall =
        native::LayOutBox(ok, true, "One\nTwo\nThree\nFour", Measures(1280, 800));
    EXPECT_LE(tall.width, 480);
    EXPECT_EQ(native::MaxScroll(tall), 0);
    EXPECT_EQ(tall.track.w, 0);
    EXPECT_EQ(tall.lines.size(), 4u);
}

}  // namespace
