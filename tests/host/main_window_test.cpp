// The main window: its class, its size arithmetic, its procedure, its failures and the error text.
#include "app/main_window.h"

#include "app/win_main.h"
#include "app/windows_error.h"
#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

// The tests run the main window's functions against a recorded, scriptable Windows API: a test
// sets up answers or failures, makes one call, then reads back the logged calls, message boxes and
// window records. The global g_mainWindow, the registered class and the log are shared state, so
// loops over cases that open a window reset the process on each pass, and ClearCalls drops the
// set-up's calls before the step under test. The class has to be registered before a window is
// created, and the window has to be gone before the class can be unregistered.
constexpr const char* kInvalidWindowHandleText = "Invalid window handle.\r\n";

TEST_F(KelvoTest, RegistersTheClassWithItsIconsCursorAndBrush) {
    const ATOM atom = RegisterMainWindowClass(TestInstance());
    ASSERT_NE(atom, 0);

    const WNDCLASSEXA* windowClass = fake::RegisteredClass("[Orin]'s Main Window Class");
    ASSERT_NE(windowClass, nullptr);
    EXPECT_EQ(windowClass->cbSize, sizeof(WNDCLASSEXA));
    // CS_OWNDC gives the window a device context of its own, which keeps its settings between
    // uses.
    EXPECT_EQ(windowClass->style, static_cast<UINT>(CS_OWNDC));
    EXPECT_EQ(windowClass->lpfnWndProc, &MainWindowProcedure);
    EXPECT_EQ(windowClass->cbClsExtra, 0);
    EXPECT_EQ(windowClass->cbWndExtra, 0);
    EXPECT_EQ(windowClass->hInstance, TestInstance());
    // This field may hold a small system colour number in place of a brush handle, so it is
    // compared as an integer.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(windowClass->hbrBackground), 2u);
    // The log is read before the checks below, because they call LoadIconA and LoadCursorA
    // themselves and would add entries to it.
    EXPECT_EQ(fake::CallTextsOf({"LoadIconA", "LoadCursorA"}),
              (std::vector<std::string>{"LoadIconA(0x400000, #107)", "LoadIconA(0x400000, #108)",
                                        "LoadCursorA(null, #32512)"}));
    // These comparisons rest on a repeated load of the same resource giving the same handle.
    EXPECT_EQ(windowClass->hIcon, LoadIconA(TestInstance(), MAKEINTRESOURCEA(107)));
    EXPECT_EQ(windowClass->hIconSm, LoadIconA(TestInstance(), MAKEINTRESOURCEA(108)));
    EXPECT_EQ(windowClass->hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_TRUE(fake::MessageBoxes().empty());
}

TEST_F(KelvoTest, CreatesAHiddenFixedSizeWindowThenShowsItWithAnExact800By600ClientArea) {
    // Whatever frame the desktop theme draws, the client area comes out 800 by 600 and the
    // window keeps the position the system gave it.
    const RECT frames[] = {{5, 30, 5, 5}, {0, 0, 0, 0}, {8, 31, 8, 8}, {1, 2, 3, 4}};
    for (const RECT& frame : frames) {
        // Without the reset, the class would still be registered from the pass before and FindCall
        // could meet that pass's calls.
        kelvo_test::ResetProcess();
        // The four numbers are edge thicknesses, not corners: {5, 30, 5, 5} means 5 left, 30 at
        // the top, 5 right and 5 at the bottom.
        fake::SetWindowFrame(frame);
        // This starting window is 400 by 300, so a creation that skipped the resize could not
        // pass.
        fake::SetDefaultWindowRect(RECT{40, 70, 440, 370});
        ASSERT_NE(RegisterMainWindowClass(TestInstance()), 0);

        HWND window = CreateMainWindow(TestInstance(), SW_SHOWDEFAULT);
        ASSERT_NE(window, nullptr);

        const fake::Call* create = fake::FindCall("CreateWindowExA");
        ASSERT_NE(create, nullptr);
        // The four -2147483648 are CW_USEDEFAULT as a signed int. The style 13238272 is 0xCA0000,
        // which has neither WS_VISIBLE (0x10000000) nor WS_THICKFRAME (0x40000): the window starts
        // hidden and its edges can't be dragged.
        EXPECT_EQ(create->Text(),
                  "CreateWindowExA(768, \"[Orin]'s Main Window Class\", \"[Orin]'s Kelvo Game\", "
                  "13238272, -2147483648, -2147483648, -2147483648, -2147483648, null, null, "
                  "0x400000, null)");
        const RECT client = fake::ClientRectOf(window);
        EXPECT_EQ(client.right, 800);
        EXPECT_EQ(client.bottom, 600);
        const fake::WindowInfo* info = fake::FindWindowInfo(window);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->outer.left, 40);
        EXPECT_EQ(info->outer.top, 70);
        // The outer size is the client size plus the edges on both sides: the first frame gives
        // 800 + 5 + 5 = 810 by 600 + 30 + 5 = 635.
        EXPECT_EQ(info->outer.right - info->outer.left, 800 + frame.left + frame.right);
        EXPECT_EQ(info->outer.bottom - info->outer.top, 600 + frame.top + frame.bottom);
        EXPECT_TRUE(info->visible);
        // Both rectangles have to be known before MoveWindow, and showing comes last so that the
        // wrong size is never seen. The exact list also proves that none of the five is called
        // twice.
        EXPECT_EQ(fake::CallNamesOf({"CreateWindowExA", "GetWindowRect", "GetClientRect",
                                     "MoveWindow", "ShowWindow"}),
                  (std::vector<std::string>{"CreateWindowExA", "GetWindowRect", "GetClientRect",
                                            "MoveWindow", "ShowWindow"}));
        EXPECT_EQ(fake::FindCall("MoveWindow")->args.back(), "1");  // repaint
        // 10 is SW_SHOWDEFAULT, passed through as it was given.
        EXPECT_EQ(fake::FindCall("ShowWindow")->args.back(), "10");
    }
}

// One row for each Windows call that can fail on the way to a visible window. The sentence is what
// precedes the system's error text. Where hasCaption is false the box was given no caption and
// caption is empty. windowWasCreated tells whether the clean-up has a window to destroy.
struct CreationFailure {
    const char* failingCall;
    const char* sentence;
    bool hasCaption;
    const char* caption;
    bool windowWasCreated;
};

// GoogleTest finds this through the type's namespace, so it has to stay beside the struct. Without
// it a failure would print the row's raw bytes.
void PrintTo(const CreationFailure& row, std::ostream* out) {
    *out << row.failingCall;
}

class CreationFailureTest : public KelvoTest,
                            public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, ShowsItsBoxLeavesNoWindowAndWinMainReturnsMinusOne) {
    const CreationFailure& row = GetParam();
    // Zero is the failure answer of all five calls: no atom, a null handle or FALSE. They share
    // one error code, so one system text serves every row.
    fake::ScriptCall(row.failingCall, 1, fake::Fails(0, fake::kErrorInvalidWindowHandle));

    // The whole of WinMain runs, so the unwinding after the failure is tested along with the
    // failure itself.
    const int exitCode = WinMain(TestInstance(), nullptr, nullptr, SW_SHOW);

    EXPECT_EQ(exitCode, -1);
    ASSERT_GE(fake::MessageBoxes().size(), 1u);
    const fake::MessageBoxInfo& box = fake::MessageBoxes()[0];
    // The box has no owner even in the rows where the window already exists.
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, std::string(row.sentence) + kInvalidWindowHandleText);
    EXPECT_EQ(box.hasCaption, row.hasCaption);
    EXPECT_EQ(box.caption, row.caption);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
    // Exactly one box means the clean-up after the failure had nothing of its own to report.
    EXPECT_EQ(fake::MessageBoxes().size(), 1u);

    // Nothing of the game started, and nothing is left behind.
    EXPECT_EQ(fake::CountCalls("GetDC"), 0);
    // No message was ever looked for, so the message loop was not reached.
    EXPECT_EQ(fake::CountCalls("PeekMessageA"), 0);
    EXPECT_FALSE(fake::IsClassRegistered(kMainWindowClassName));
    for (const fake::WindowInfo& window : fake::Windows()) {
        // The check is on alive, not on an empty list, because a record can outlast its window.
        EXPECT_FALSE(window.alive);
    }
    EXPECT_EQ(fake::CountCalls("DestroyWindow"), row.windowWasCreated ? 1 : 0);
    // Only a class that was registered is unregistered: the count is 0 for the RegisterClassExA
    // row and 1 for the other four.
    EXPECT_EQ(fake::CountCalls("UnregisterClassA"), std::string(row.failingCall) == "RegisterClassExA" ? 0 : 1);
    EXPECT_EQ(g_mainWindow, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    EachFailingCall, CreationFailureTest,
    ::testing::Values(
        CreationFailure{"RegisterClassExA", "Windows failed to register the main window's class: ",
                        true, "No Main Window Class", false},
        CreationFailure{"CreateWindowExA", "Windows failed to create the main window: ", true,
                        "No Main Window", false},
        CreationFailure{"GetWindowRect",
                        "Windows failed to get the coordinates of the main window: ", false, "",
                        true},
        CreationFailure{"GetClientRect",
                        "Windows failed to get the dimensions of the main window's client area: ",
                        false, "", true},
        CreationFailure{"MoveWindow", "Windows failed to resize the main window: ", false, "",
                        true}),
    [](const ::testing::TestParamInfo<CreationFailure>& param) {
        // GoogleTest appends this to the test's name, so it must be unique and hold only letters,
        // digits and underscores. The function names do.
        return std::string(param.param.failingCall);
    });

TEST_F(KelvoTest, AFailedDestroyAfterAFailedResizeIsReportedToo) {
    ASSERT_NE(RegisterMainWindowClass(TestInstance()), 0);
    // Two failures in a row: the resize fails, which starts the clean-up, and then the clean-up's
    // own call fails.
    fake::ScriptCall("MoveWindow", 1, fake::Fails(FALSE, fake::kErrorInvalidParameter));
    fake::ScriptCall("DestroyWindow", 1, fake::Fails(FALSE, fake::kErrorAccessDenied));

    // The caller gets null even though the window could not be destroyed.
    EXPECT_EQ(CreateMainWindow(TestInstance(), SW_SHOW), nullptr);

    // The cause comes first and the failed clean-up second, so neither message hides the other.
    ASSERT_EQ(fake::MessageBoxes().size(), 2u);
    EXPECT_EQ(fake::MessageBoxes()[0].text,
              "Windows failed to resize the main window: The parameter is incorrect.\r\n");
    EXPECT_EQ(fake::MessageBoxes()[1].text,
              "Windows failed to destroy the main window after an error in creation: "
              "Access is denied.\r\n");
    EXPECT_FALSE(fake::MessageBoxes()[1].hasCaption);
    EXPECT_EQ(fake::CountCalls("ShowWindow"), 0);
}

TEST_F(KelvoTest, WindowProcedureEndsTheProgramWhenTheWindowGoes) {
    ASSERT_TRUE(kelvo_test::OpenMainWindow());
    fake::ClearCalls();

    // WM_NCDESTROY is the last message a window gets. The handle is worthless after it, so the
    // procedure must clear the global.
    EXPECT_EQ(MainWindowProcedure(g_mainWindow, WM_NCDESTROY, 0, 0), 0);

    EXPECT_EQ(g_mainWindow, nullptr);
    // The exit code is 0 here, against 1 for a confirmed Escape, and the message is not passed on.
    EXPECT_EQ(fake::CallTextsOf({"PostQuitMessage", "DefWindowProcA"}),
              (std::vector<std::string>{"PostQuitMessage(0)"}));
}

TEST_F(KelvoTest, EscapeAsksBeforeQuittingAndOnlyYesQuits) {
    struct Row {
        int answer;
        bool quits;
    };
    // A Yes/No box has no Cancel button, but the row shows that any answer tried other than IDYES
    // counts as a refusal.
    for (const Row& row : {Row{IDYES, true}, Row{IDNO, false}, Row{IDCANCEL, false}}) {
        kelvo_test::ResetProcess();
        ASSERT_TRUE(kelvo_test::OpenMainWindow());
        fake::ScriptCall("MessageBoxA", 1, fake::Returns(row.answer));
        // This drops the log only. The scripted answer still holds for the box to come.
        fake::ClearCalls();

        // 27 is the Escape character. 0x10001 is 65537, which must turn up unchanged in the
        // forwarded call below.
        const LRESULT result = MainWindowProcedure(g_mainWindow, WM_CHAR, 27, 0x10001);

        ASSERT_EQ(fake::MessageBoxes().size(), 1u);
        const fake::MessageBoxInfo& box = fake::MessageBoxes()[0];
        EXPECT_EQ(box.owner, g_mainWindow);
        EXPECT_EQ(box.text, "Are you sure you want to quit?");
        EXPECT_EQ(box.caption, "Exit Program?");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        if (row.quits) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(fake::CallTextsOf({"PostQuitMessage", "DefWindowProcA"}),
                      (std::vector<std::string>{"PostQuitMessage(1)"}));
        } else {
            // A declined Escape goes on to the default procedure like any other character.
            EXPECT_EQ(fake::CallTextsOf({"PostQuitMessage", "DefWindowProcA"}),
                      (std::vector<std::string>{"DefWindowProcA(" +
                                                fake::FindCall("MessageBoxA")->args[0] +
                                                ", WM_CHAR, 27, 65537)"}));
        }
        // Even a Yes only posts the quit message. The window stays until the shutdown destroys it.
        EXPECT_NE(g_mainWindow, nullptr);
    }
}

TEST_F(KelvoTest, OtherMessagesGoToTheDefaultProcedureWithoutAQuestion) {
    ASSERT_TRUE(kelvo_test::OpenMainWindow());
    const struct {
        UINT message;
        WPARAM wParam;
    } rows[] = {{WM_CHAR, 'a'}, {WM_CHAR, ' '}, {WM_CHAR, '\r'}, {WM_CHAR, '\b'},
                {WM_CHAR, 26},  // Ctrl+Z: the control characters lie below Escape's 27
                {WM_KEYDOWN, VK_ESCAPE}, {WM_DESTROY, 0}};
    // The Escape key also sends WM_KEYDOWN before its WM_CHAR, so a question on both would be
    // asked twice. WM_DESTROY is passed on too, since the quit waits for WM_NCDESTROY.
    for (const auto& row : rows) {
        fake::ClearCalls();
        MainWindowProcedure(g_mainWindow, row.message, row.wParam, 0);
        // CallNames is the whole log, so this also rules out a message box or a quit.
        EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"DefWindowProcA"}));
    }
    EXPECT_TRUE(fake::MessageBoxes().empty());
}

TEST_F(KelvoTest, DestroyingWithNoWindowSucceedsWithoutACall) {
    // No window counts as success, so a clean-up path can call this without first asking whether
    // there is one.
    EXPECT_TRUE(DestroyMainWindow());
    EXPECT_EQ(fake::CountCalls("DestroyWindow"), 0);
}

TEST_F(KelvoTest, AFailedDestroyKeepsTheHandleAndSaysSo) {
    ASSERT_TRUE(kelvo_test::OpenMainWindow());
    // A copy is needed because the second destroy below clears the global.
    HWND window = g_mainWindow;
    // The script covers one call, so the retry at the end of the test succeeds.
    fake::ScriptCall("DestroyWindow", 1, fake::Fails(FALSE, fake::kErrorAccessDenied));

    EXPECT_FALSE(DestroyMainWindow());

    // Had the handle been dropped here, the window would live on with nothing left to destroy it
    // by.
    EXPECT_EQ(g_mainWindow, window);
    ASSERT_EQ(fake::MessageBoxes().size(), 1u);
    EXPECT_EQ(fake::MessageBoxes()[0].text,
              "Windows failed to destroy the main window: Access is denied.\r\n");
    EXPECT_EQ(fake::MessageBoxes()[0].caption, "Couldn't Destroy Main Window");

    EXPECT_TRUE(DestroyMainWindow());
    EXPECT_EQ(g_mainWindow, nullptr);
}

TEST_F(KelvoTest, UnregisteringWhileTheWindowLivesFailsWithTheSystemsText) {
    ASSERT_TRUE(kelvo_test::OpenMainWindow());

    // Nothing is scripted: the refusal comes from the window that is still open.
    EXPECT_FALSE(UnregisterMainWindowClass(TestInstance()));

    ASSERT_EQ(fake::MessageBoxes().size(), 1u);
    EXPECT_EQ(fake::MessageBoxes()[0].text,
              "Windows failed to unregister the main window's class: "
              "Class still has open windows.\r\n");
    EXPECT_EQ(fake::MessageBoxes()[0].caption, "Couldn't Unregister Main Window Class");
    EXPECT_EQ(fake::FindCall("UnregisterClassA")->Text(),
              "UnregisterClassA(\"[Orin]'s Main Window Class\", 0x400000)");

    // Once the window is gone it succeeds, and says so.
    ASSERT_TRUE(DestroyMainWindow());
    EXPECT_TRUE(UnregisterMainWindowClass(TestInstance()));
    EXPECT_FALSE(fake::IsClassRegistered(kMainWindowClassName));
    EXPECT_EQ(fake::MessageBoxes().size(), 1u);
}

TEST_F(KelvoTest, WindowsErrorTextIsTheSystemsTextUnchangedOrUnknown) {
    struct Row {
        DWORD code;
        const char* text;
        bool answersALengthWithoutABuffer;
    };
    const Row rows[] = {
        {fake::kErrorFileNotFound, "The system cannot find the file specified.\r\n", false},
        {fake::kErrorClassAlreadyExists, "Class already exists.\r\n", false},
        {0xDEADBEEF, "Unknown Windows Error", false},
        // A length is not enough: without a buffer there is no text to read.
        {fake::kErrorFileNotFound, "Unknown Windows Error", true},
    };
    for (const Row& row : rows) {
        fake::Reset();
        // Every call gives the row's code, so it doesn't matter how often the error is read.
        fake::ScriptEveryCall("GetLastError", fake::Returns(static_cast<intptr_t>(row.code)));
        if (row.answersALengthWithoutABuffer) {
            // 44 is the true length of the file-not-found text with its line end, so only the
            // absent buffer can tell the function that there is nothing to read.
            fake::ScriptCall("FormatMessageA", 1, fake::Returns(44));
        }

        EXPECT_EQ(GetLastWindowsErrorMessage(), row.text);

        const fake::Call* format = fake::FindCall("FormatMessageA");
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->args[0], std::to_string(0x1300));  // allocate, ignore inserts, system
        EXPECT_EQ(format->args[1], "null");
        EXPECT_EQ(format->args[2], std::to_string(row.code));
        EXPECT_EQ(format->args[3], "0");
        // With an allocated buffer this argument is the least size to allocate. Argument 4, the
        // address that receives the buffer, varies and is not compared.
        EXPECT_EQ(format->args[5], "1");
        EXPECT_EQ(format->args[6], "null");
        // The buffer goes back to the system in both cases (null when there was none).
        EXPECT_EQ(fake::CountCalls("LocalFree"), 1);
        // One LocalFree call doesn't prove that the right pointer was freed. These two counts do.
        EXPECT_EQ(fake::OutstandingLocalAllocations(), 0);
        EXPECT_EQ(fake::InvalidLocalFrees(), 0);
    }
    // The reset is at the top of the loop, so the log still holds the last row, the one without a
    // buffer.
    EXPECT_EQ(fake::FindCall("LocalFree")->args[0], "null");
}

}  // namespace
