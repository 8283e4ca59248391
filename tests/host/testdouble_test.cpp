// The double is the measure of every other test, so where the game relies on the real system's
// behaviour the double is checked against what the Windows and OpenGL references document.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

// The message numbers that reached RecordingProcedure, in decimal and in order. The procedure is a
// plain function, so the list is global and has to be cleared wherever a test starts a new
// sequence.
std::vector<std::string> Messages;

// Records before it passes the message on, so messages the default procedure sends from inside
// come after the one that caused them: a WM_CLOSE reads 16, 2, 130. Everything goes to
// DefWindowProcA, whose behaviour is thereby part of what the tests see.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Messages.push_back(std::to_string(message));
    return DefWindowProcA(window, message, wParam, lParam);
}

WNDCLASSEXA TestClass(const char* name) {
    return kelvo_test::TestWindowClass(name, RecordingProcedure);
}

// The class must have been registered for TestInstance(), the module named here, since classes
// belong to modules. Messages sent during creation are recorded, so tests interested in later ones
// clear the list after this call. On failure the result is null.
HWND MakeWindow(const char* className) {
    return CreateWindowExA(0, className, "t", 0, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                           nullptr, TestInstance(), nullptr);
}

// Shared by the tests that watch a window procedure. The base class is set up first; the list of
// messages is this fixture's own and is emptied so that no test inherits another's.
class DoubleTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        Messages.clear();
    }
};

TEST_F(DoubleTest, ClassTableRefusesDuplicatesUnknownsAndClassesInUse) {
    const WNDCLASSEXA windowClass = TestClass("Test Class");
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    const WNDCLASSEXA sameNameOtherCase = TestClass("TEST CLASS");
    // The name differs in case alone. GetLastError is read straight after the refused call, before
    // another call could replace the code.
    EXPECT_EQ(RegisterClassExA(&sameNameOtherCase), 0);
    EXPECT_EQ(GetLastError(), fake::kErrorClassAlreadyExists);

    EXPECT_EQ(MakeWindow("No Such Class"), nullptr);
    EXPECT_EQ(GetLastError(), fake::kErrorCannotFindWindowClass);

    HWND window = MakeWindow("Test Class");
    ASSERT_NE(window, nullptr);
    // The class is refused because of the window, not because of the name: once the window is
    // destroyed below, the same call succeeds.
    EXPECT_FALSE(UnregisterClassA("Test Class", TestInstance()));
    EXPECT_EQ(GetLastError(), fake::kErrorClassHasWindows);
    EXPECT_FALSE(UnregisterClassA("Test Class", nullptr));  // another module's class
    EXPECT_EQ(GetLastError(), fake::kErrorClassDoesNotExist);

    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("Test Class", TestInstance()));
    // The class is already gone, so a second removal finds nothing.
    EXPECT_FALSE(UnregisterClassA("Test Class", TestInstance()));
}

// Follows a window through its whole life by the numbers its procedure sees: creation gives two
// messages, and a WM_CLOSE that is passed to the default procedure gives three, the last of them
// when the handle is about to lose its meaning.
TEST_F(DoubleTest, WindowsGetTheirProcedureCalledFromCreationToNcDestroy) {
    const WNDCLASSEXA windowClass = TestClass("Test Class");
    ASSERT_NE(RegisterClassExA(&windowClass), 0);

    HWND window = MakeWindow("Test Class");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Messages, (std::vector<std::string>{"129", "1"}));  // WM_NCCREATE, WM_CREATE

    // The default procedure turns WM_CLOSE into destruction, which ends with WM_NCDESTROY.
    Messages.clear();
    // Enters the procedure directly and not through the queue, so the window is already gone when
    // the call returns.
    fake::SendToWindow(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Messages, (std::vector<std::string>{"16", "2", "130"}));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), fake::kErrorInvalidWindowHandle);
}

TEST_F(DoubleTest, QueueGivesPostedMessagesFirstThenTheQuitMessage) {
    const WNDCLASSEXA windowClass = TestClass("Test Class");
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = MakeWindow("Test Class");
    Messages.clear();

    // The quit is asked for before the key is posted and still has to arrive last: it is kept as a
    // pending state and handed out once the queue is empty.
    PostQuitMessage(3);
    fake::PostTestMessage(window, WM_KEYDOWN, VK_ESCAPE, 0);
    MSG msg;
    std::memset(&msg, 0, sizeof(msg));

    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    // Must come before the dispatch, as in a normal message loop. It does not change msg but puts
    // a WM_CHAR into the queue, which the next peek finds ahead of the quit. Its wParam is 27, the
    // character code of Escape.
    TranslateMessage(&msg);  // Escape down becomes a character, next in the queue
    DispatchMessageA(&msg);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(msg.wParam, 27u);
    DispatchMessageA(&msg);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // The exit code given to PostQuitMessage travels in wParam. This is the value a program's
    // message loop normally returns.
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageA(&msg), 0);  // no window, no procedure
    // Taking the quit uses it up; a program that goes on peeking does not get it twice.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    // 256 is WM_KEYDOWN and 258 is WM_CHAR. The quit is missing although it was dispatched,
    // because it belongs to no window.
    EXPECT_EQ(Messages, (std::vector<std::string>{"256", "258"}));
}

// The range as the system takes it (seen under Wine): (0, 0) and (0, ~0) take every message,
// others only those inside; a message outside stays queued, an empty queue leaves the record as it
// was, and PostQuitMessage's quit comes whatever the range, but a WM_QUIT posted as an ordinary
// message does not.
TEST_F(DoubleTest, PeekingTakesOnlyTheMessagesInItsRangeAndTheQuitAlways) {
    struct Row {
        UINT filterMin;
        UINT filterMax;
        bool takesKeyUp;
    };
    // WM_KEYUP, 257, is what waits in the queue. (1, 0) has its limits the wrong way round and so
    // has nothing inside it, unlike (0, 0), which means no filter. (0, 1) ends far below 257, and
    // the last row starts just above it.
    const Row rows[] = {{0, 0, true},          {0, 0xFFFFFFFFu, true}, {WM_KEYDOWN, WM_KEYUP, true},
                        {1, 0, false},         {0, 1, false},          {0xFFFFFFFFu, 0, false},
                        {WM_KEYUP + 1, WM_SYSKEYUP, false}};
    MSG msg;
    for (const Row& row : rows) {
        // Clears what the row before left queued, so that the count of pending messages below
        // concerns this row's message alone.
        fake::Reset();
        fake::PostTestMessage(nullptr, WM_KEYUP, 'X', 0);
        // Fills the record with a pattern that is no message the test posts. Where nothing is
        // taken, message must still read 0xABABABAB, which proves that the peek did not write to
        // it.
        std::memset(&msg, 0xAB, sizeof(msg));

        EXPECT_EQ(PeekMessageA(&msg, nullptr, row.filterMin, row.filterMax, PM_REMOVE),
                  row.takesKeyUp ? TRUE : FALSE)
            << row.filterMin << ", " << row.filterMax;
        EXPECT_EQ(msg.message, row.takesKeyUp ? static_cast<UINT>(WM_KEYUP) : 0xABABABABu);
        EXPECT_EQ(fake::PendingMessages().size(), row.takesKeyUp ? 0u : 1u);
    }

    fake::Reset();
    fake::PostTestMessage(nullptr, WM_KEYUP, 'X', 0);
    fake::PostTestMessage(nullptr, WM_QUIT, 4, 0);
    // No message number lies inside (1, 0), so both posted messages stay, including the WM_QUIT
    // that was posted as an ordinary one.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 1, 0, PM_REMOVE));
    PostQuitMessage(3);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 1, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // The two quits are told apart by their codes: 3 is from PostQuitMessage and 4 is the posted
    // message. The 3 overtakes both queued messages because the range that holds them back does
    // not apply to it.
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // With the range open again the ordinary messages come in the order they were posted: the key
    // first, then the WM_QUIT with its 4.
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Every key message counts as translated; a key-down with a character queues it next (a system
// key's as WM_SYSCHAR). The default procedure turns Alt+F4 into a posted SC_CLOSE, then WM_CLOSE.
TEST_F(DoubleTest, KeyMessagesAreTranslatedAndAltF4ClosesTheWindow) {
    const WNDCLASSEXA windowClass = TestClass("Test Class");
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    // Bit 29 of a key message's lParam tells that Alt was down. LPARAM{1} makes the shift happen
    // in the parameter's own type.
    const LPARAM alt = LPARAM{1} << 29;
    // The lists hold what comes of one posted message once the queue has run dry. "Alt and a
    // letter" gives 260, WM_SYSKEYDOWN, and then 262, WM_SYSCHAR, from its translation. For Alt+F4
    // the key's dispatch posts 274, WM_SYSCOMMAND; dispatching that sends 16, which destroys the
    // window with 2 and 130.
    const struct {
        const char* name;
        UINT message;
        WPARAM key;
        LPARAM lParam;
        BOOL translated;
        std::vector<std::string> procedure;  // what the window's procedure sees, in order
    } rows[] = {
        {"a letter", WM_KEYDOWN, 'A', 0, TRUE, {"256", "258"}},
        {"a key without a character", WM_KEYDOWN, VK_F4, 0, TRUE, {"256"}},
        {"a key going up", WM_KEYUP, 'A', 0, TRUE, {"257"}},
        {"Alt and a letter", WM_SYSKEYDOWN, 'A', alt, TRUE, {"260", "262"}},
        {"a system key going up", WM_SYSKEYUP, VK_F4, alt, TRUE, {"261"}},
        {"a character", WM_CHAR, 'a', 0, TRUE, {"258"}},
        {"F4 as a system key without Alt", WM_SYSKEYDOWN, VK_F4, 0, TRUE, {"260"}},
        // WM_SYSCOMMAND, then WM_CLOSE inside it, and the destruction.
        {"Alt+F4", WM_SYSKEYDOWN, VK_F4, alt, TRUE, {"260", "274", "16", "2", "130"}},
        {"no key message", WM_CLOSE, 0, 0, FALSE, {"16", "2", "130"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a window of its own, since some rows end with theirs destroyed. The
        // creation messages are cleared away before the row's message is posted.
        HWND window = MakeWindow("Test Class");
        Messages.clear();
        fake::PostTestMessage(window, row.message, row.key, row.lParam);
        MSG msg;
        std::memset(&msg, 0, sizeof(msg));
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        // The first message is handled outside the loop so that its translation result can be
        // checked; what follows from it varies in number.
        EXPECT_EQ(TranslateMessage(&msg), row.translated);
        DispatchMessageA(&msg);
        // Runs until the queue is dry, because translating and dispatching can each add a message:
        // a key-down adds its character, Alt+F4 its command.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        EXPECT_EQ(Messages, row.procedure);
        // 130, WM_NCDESTROY, is the last thing a window's procedure hears, so a list that ends
        // with it means a dead window. The double keeps its information about a window after the
        // destruction, which is why the lookup still works in those rows.
        EXPECT_EQ(fake::FindWindowInfo(window)->alive, row.procedure.back() != "130");
        // Cleans up in the rows whose window survived. In the others the call is merely refused.
        DestroyWindow(window);
    }
}

// Bit 0, "pressed since the last query", is seen by the first read only.
TEST_F(DoubleTest, ReadingTheKeyStateClearsItsPressedBit) {
    // One element is the key's state for one frame. Bit 15 says that the key is down and bit 0
    // that it was pressed since the last query; 0x8001 is both.
    fake::ScriptKeyState(VK_SPACE, {1, static_cast<SHORT>(0x8001), static_cast<SHORT>(0x8001)});
    // In frame 0 the element 1 gives 1 and then 0 twice, because the first read uses up bit 0. In
    // frame 1 the element 0x8001 gives 0x8001 and then 0x8000: the key is still down but the press
    // has been told. The fourth frame is past the end of the script.
    const std::vector<std::vector<SHORT>> readsPerFrame = {
        {1, 0, 0},
        {static_cast<SHORT>(0x8001), static_cast<SHORT>(0x8000)},
        {static_cast<SHORT>(0x8001), static_cast<SHORT>(0x8000)},
        {static_cast<SHORT>(0x8000)},  // the last element goes on, its press told already
    };
    for (size_t frame = 0; frame < readsPerFrame.size(); ++frame) {
        for (SHORT expected : readsPerFrame[frame]) {
            EXPECT_EQ(GetAsyncKeyState(VK_SPACE), expected) << "frame " << frame;
        }
        // A swap is what ends a frame for the scripted keys and moves them on to the next element.
        SwapBuffers(nullptr);
    }
}

TEST_F(DoubleTest, MessageBoxesAnswerAsScriptedAndRunProceduresInTheirModalLoop) {
    const WNDCLASSEXA windowClass = TestClass("Test Class");
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = MakeWindow("Test Class");
    Messages.clear();
    // The hook stands in for what happens while a box is open. It enters the window's procedure
    // from inside MessageBoxA, which must work although the caller has not returned yet. It holds
    // window by reference, so the variable has to outlive the boxes.
    fake::SetMessageBoxHook([&](const fake::MessageBoxInfo&) {
        fake::SendToWindow(window, WM_CHAR, 'q', 0);
    });
    // Calls are counted from 1, so this answers the second box. The first falls back on the
    // double's own answer, IDNO for a yes-no box, and the third on IDOK.
    fake::ScriptCall("MessageBoxA", 2, fake::Returns(IDYES));

    EXPECT_EQ(MessageBoxA(window, "a", "b", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(window, "a", nullptr, MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_OK), IDOK);
    // Three boxes, three times 258: the hook ran for each one, whether its answer was scripted or
    // not.
    EXPECT_EQ(Messages, (std::vector<std::string>{"258", "258", "258"}));
    // The second box was given a null caption, and the record keeps that apart from a caption that
    // was passed.
    EXPECT_FALSE(fake::MessageBoxes()[1].hasCaption);

    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(MessageBoxA(window, "a", "b", MB_OK), 0);  // an owner that is gone
    EXPECT_EQ(GetLastError(), fake::kErrorInvalidWindowHandle);
}

// Records, and ends the program when its window goes, as the game's procedure does.
LRESULT CALLBACK QuittingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This only leaves a quit pending and sends nothing, so the message is still recorded and
    // passed on as usual. A WM_CLOSE therefore ends with the window gone and a quit waiting.
    if (message == WM_NCDESTROY) {
        PostQuitMessage(0);
    }
    return RecordingProcedure(window, message, wParam, lParam);
}

// The box's modal loop hands queued messages to their windows, and a quit that is pending once
// the queue is empty ends the box at once with IDOK, before the player answers, leaving the quit
// posted.
TEST_F(DoubleTest, AMessageBoxDispatchesWhatIsQueuedAndWmQuitEndsItAtOnce) {
    // Not const, as the procedure is replaced before the registration.
    WNDCLASSEXA windowClass = TestClass("Test Class");
    windowClass.lpfnWndProc = QuittingProcedure;
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    bool asked = false;
    // Runs when the box gets as far as asking the player. If asked stays false, the box ended
    // before that point.
    fake::SetMessageBoxHook([&](const fake::MessageBoxInfo&) { asked = true; });
    fake::ScriptEveryCall("MessageBoxA", fake::Returns(IDYES));  // the player's answer
    // Each row prepares the queue through its function and then opens one box. The answer tells
    // who ended it: IDYES can only be the player's scripted answer, and IDOK is not a button of a
    // yes-no box, so it must be the quit's.
    const struct {
        const char* name;
        std::function<void(HWND)> before;
        std::vector<std::string> dispatched;
        bool endedByQuit;
    } rows[] = {
        {"nothing queued", [](HWND) {}, {}, false},
        {"a queued message", [](HWND w) { fake::PostTestMessage(w, WM_KEYUP, 'X', 0); },
         {"257"}, false},
        {"a pending quit", [](HWND) { PostQuitMessage(3); }, {}, true},
        {"a quit behind a key",
         [](HWND w) {
             // The quit is pending before the key arrives, yet the box deals with the key first.
             // It also translates: 256 goes to the window, puts 258 behind it, and only when that
             // is dispatched too does the quit end the box.
             PostQuitMessage(4);
             fake::PostTestMessage(w, WM_KEYDOWN, 'A', 0);
         },
         {"256", "258"}, true},
        {"the window closing", [](HWND w) { fake::PostTestMessage(w, WM_CLOSE, 0, 0); },
         {"16", "2", "130"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HWND window = MakeWindow("Test Class");
        Messages.clear();
        // The lambda above outlives the row, so the flag has to be reset by hand.
        asked = false;
        row.before(window);

        // No owner is named, so the box does not depend on the window, which one row closes while
        // the box is open.
        const int answer = MessageBoxA(nullptr, "a", "b", MB_YESNO);

        EXPECT_EQ(answer, row.endedByQuit ? IDOK : IDYES);
        EXPECT_EQ(asked, !row.endedByQuit);
        EXPECT_EQ(fake::MessageBoxes().back().endedByQuit, row.endedByQuit);
        EXPECT_EQ(Messages, row.dispatched);
        const std::vector<MSG> pending = fake::PendingMessages();
        // A box that a quit ended must put it back or leave it, since the program's own loop has
        // yet to see it. Otherwise the queue is dry, because the box has dispatched what was
        // there.
        EXPECT_EQ(pending.size(), row.endedByQuit ? 1u : 0u);
        if (row.endedByQuit && !pending.empty()) {
            EXPECT_EQ(pending[0].message, static_cast<UINT>(WM_QUIT));
        }
        MSG msg;
        // Takes away the quit that the box left pending.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        DestroyWindow(window);
        // Destroying the window makes QuittingProcedure ask for another quit. If it stayed
        // pending, the next row's box would end at once.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

// Follows a system text from allocation to release, with the double counting blocks that are still
// out and frees of pointers it never gave. Both counts are what let other tests notice a leak or a
// wrong free.
TEST_F(DoubleTest, SystemTextBuffersAreAllocatedForTheCallerAndCheckedOnRelease) {
    char* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the fifth parameter is the address of the pointer to
    // fill, passed as if it were the buffer. The 1 is a minimum size and does not cut the text.
    // The length, 19, counts the line end but not the terminator.
    const DWORD length = FormatMessageA(flags, nullptr, fake::kErrorAccessDenied, 0,
                                        reinterpret_cast<LPSTR>(&buffer), 1, nullptr);
    ASSERT_EQ(length, 19u);
    EXPECT_STREQ(buffer, "Access is denied.\r\n");
    EXPECT_EQ(fake::OutstandingLocalAllocations(), 1);

    char* unknown = nullptr;
    // No system message has this number. The failure is length 0, and the caller's pointer stays
    // null, so there is nothing to free.
    EXPECT_EQ(FormatMessageA(flags, nullptr, 0x12345678, 0, reinterpret_cast<LPSTR>(&unknown), 1,
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), fake::kErrorMessageNotFound);
    EXPECT_EQ(unknown, nullptr);

    EXPECT_EQ(LocalFree(buffer), nullptr);
    EXPECT_EQ(fake::OutstandingLocalAllocations(), 0);
    char notFromTheSystem[4];
    // LocalFree hands back what it could not free. The array was never allocated by the system, so
    // it comes back unchanged and is counted.
    EXPECT_EQ(LocalFree(notFromTheSystem), notFromTheSystem);
    EXPECT_EQ(fake::InvalidLocalFrees(), 1);
}

// Adds a real file of ten known bytes in a folder of its own. The Windows calls are answered by
// the double, but they work on the host's disk.
class FileTest : public DoubleTest {
protected:
    void SetUp() override {
        DoubleTest::SetUp();
        char pattern[] = "/tmp/kelvo-double-XXXXXX";
        // mkdtemp fills in the X's in place, so the pattern is a local array; the finished name is
        // copied into folder_ before the array goes.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/file.bin";
        std::ofstream(path_, std::ios::binary) << std::string("0123456789", 10);
    }
    void TearDown() override {
        // The base class finishes before the file disappears. After that the file is removed ahead
        // of its folder, as rmdir takes an empty folder only.
        DoubleTest::TearDown();
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    // Opens the fixture's file for reading and leaves just the share mode open, the one thing the
    // sharing test varies. Failure is INVALID_HANDLE_VALUE, not null, and the caller closes what
    // it gets.
    HANDLE Open(DWORD shareMode) {
        return CreateFileA(path_.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::string folder_;
    std::string path_;
};

TEST_F(FileTest, ReadsRealFilesWhole) {
    HANDLE file = Open(FILE_SHARE_READ);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 10);

    char buffer[16] = {};
    DWORD read = 0;
    // Asks for 16 bytes where there are 10. That is a success with a smaller count, not an error,
    // so callers have to look at read and not at the result alone.
    ASSERT_TRUE(ReadFile(file, buffer, 16, &read, nullptr));
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(std::string(buffer, read), "0123456789");
    EXPECT_EQ(fake::OpenFileHandles(), 1);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(fake::OpenFileHandles(), 0);
    // The handle was given back one step earlier and is refused now, while the count of open
    // handles stays at zero.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), fake::kErrorInvalidHandle);
}

TEST_F(FileTest, ShortReadsMissingFilesAndSharingConflicts) {
    // Caps what one ReadFile delivers. The call below succeeds with 4 of the 10 bytes, so code
    // that reads a whole file has to go on until it has everything.
    fake::SetReadFileLimit(4);
    HANDLE file = Open(FILE_SHARE_READ);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, buffer, 16, &read, nullptr));
    EXPECT_EQ(read, 4u);
    CloseHandle(file);

    struct Row {
        std::string path;
        DWORD error;
    };
    // Three ways to fail before any sharing is considered: the last part of the path is missing, a
    // folder on the way is missing, or the path is itself a folder.
    for (const Row& row : {Row{folder_ + "/missing.bin", fake::kErrorFileNotFound},
                           Row{folder_ + "/missing/file.bin", fake::kErrorPathNotFound},
                           Row{folder_, fake::kErrorAccessDenied}}) {
        EXPECT_EQ(CreateFileA(row.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE)
            << row.path;
        EXPECT_EQ(GetLastError(), row.error) << row.path;
    }

    // Another process has the file open for writing and shares reading only: a reader that
    // shares reading only cannot come in, one that also shares writing can.
    fake::HoldFileOpen(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    // Sharing is checked both ways. The holder allows readers, which is fine, but it also has
    // write access itself, and FILE_SHARE_READ does not tolerate that. Adding FILE_SHARE_WRITE
    // below removes the conflict.
    EXPECT_EQ(Open(FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), fake::kErrorSharingViolation);
    HANDLE sharing = Open(FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(sharing, INVALID_HANDLE_VALUE);
    CloseHandle(sharing);
}

// The Windows C runtime's descriptors: text mode unless opened with O_BINARY.
TEST_F(FileTest, CrtDescriptorsReadTextModeUnlessBinary) {
    // Overwrites the fixture's digits with 11 bytes: two CR LF pairs, a lone CR and 0x1A, the old
    // end-of-file mark, with two more bytes behind it. The length is given to make the count
    // explicit, and the space after \x1a keeps the d from being read as a third hex digit.
    std::ofstream(path_, std::ios::binary) << std::string("a\r\nb\rc\r\n\x1a d", 11);
    // In text mode each CR LF becomes one LF, the lone CR stays, and reading ends at 0x1A, which
    // leaves 6 bytes. In binary mode all 11 arrive as they are.
    const struct {
        int flags;
        std::string bytes;
    } cases[] = {
        {O_RDONLY, "a\nb\rc\n"},
        {O_RDONLY | O_BINARY, std::string("a\r\nb\rc\r\n\x1a d", 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const int descriptor = open(path_.c_str(), c.flags);
        ASSERT_GE(descriptor, 0);
        std::string bytes;
        // Small on purpose: the content takes several reads, so the translation and the end mark
        // have to work across calls and not just inside one large buffer.
        char buffer[3];
        ssize_t count;
        while ((count = read(descriptor, buffer, sizeof(buffer))) > 0) {
            bytes.append(buffer, static_cast<size_t>(count));
        }
        // The loop also ends on -1. This tells the end of the file from a failed read.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(bytes, c.bytes);
        // Matters in text mode, where bytes still follow the mark: a further read must not go on
        // with them.
        EXPECT_EQ(read(descriptor, buffer, sizeof(buffer)), 0);  // the end stays the end
        EXPECT_EQ(close(descriptor), 0);
    }
}

// Only a descriptor that open gave may be closed, once: the rest is counted (Microsoft's C
// runtime ends the program there), and the host's close still answers as msvcrt.dll does.
TEST_F(FileTest, CrtCloseCountsEveryDescriptorThatOpenDidNotGive) {
    const int descriptor = open(path_.c_str(), O_RDONLY | O_BINARY);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(close(descriptor), 0);
    EXPECT_EQ(fake::StrayCloses(), 0);
    // Nothing is opened between the first close and this loop, so the number has not been given to
    // another file in the meantime.
    for (const int stray : {descriptor, -1}) {  // already closed; never a descriptor
        SCOPED_TRACE(stray);
        // Cleared first, so that EBADF is known to come from this close.
        errno = 0;
        EXPECT_EQ(close(stray), -1);
        EXPECT_EQ(errno, EBADF);
    }
    EXPECT_EQ(fake::StrayCloses(), 2);
    // One the process had from elsewhere (here a copy that open did not make) counts too.
    const int copy = dup(1);
    ASSERT_GE(copy, 0);
    // The host can close it, so the call succeeds, but it is counted all the same: what matters is
    // where a descriptor came from, not whether it is valid.
    EXPECT_EQ(close(copy), 0);
    EXPECT_EQ(fake::StrayCloses(), 3);
    // The count belongs to the double's state and starts over with it. Otherwise one test's stray
    // closes would be charged to the next.
    fake::Reset();
    EXPECT_EQ(fake::StrayCloses(), 0);
}

TEST_F(DoubleTest, GlObjectNamesErrorsAndContextAreTracked) {
    const WNDCLASSEXA windowClass = TestClass("Test Class");
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    // The order is fixed: the context is created for the window named here, and the extension
    // functions can be looked up only once a context is current. glGenBuffers and the others below
    // are among them.
    g_renderContext.window = MakeWindow("Test Class");
    ASSERT_TRUE(CreateRenderContext());
    ASSERT_TRUE(LoadOpenGlExtensions(nullptr));

    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    const GLuint program = glCreateProgram();
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    // Two buffers, a vertex array, a program and a shader. Objects of all kinds are added up,
    // which lets a test check for leaks with a single number.
    EXPECT_EQ(fake::LiveGlObjectCount(), 5);
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Buffer), (std::set<GLuint>{buffers[0], buffers[1]}));
    EXPECT_NE(program, shader);  // one set of names for programs and shaders

    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &array);
    glDeleteShader(shader);
    glDeleteProgram(program);
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The first error sticks until it is read, then reading clears it.
    glDeleteProgram(program);
    glCreateShader(0x1234);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A scripted error is the call's own: it stands in for what the call itself raised, but an
    // error already pending stays the one to be read.
    fake::ScriptCall("glClear", 1, fake::RaisesGlError(GL_OUT_OF_MEMORY));
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    // One more than the calls so far means the next call. Without the script it would raise
    // GL_INVALID_ENUM for its type; the scripted error replaces that because nothing is pending.
    fake::ScriptCall("glCreateShader", fake::CountCalls("glCreateShader") + 1,
                     fake::RaisesGlError(GL_OUT_OF_MEMORY));
    glCreateShader(0x1234);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    fake::ScriptCall("glClear", 2, fake::RaisesGlError(GL_OUT_OF_MEMORY));
    // Leaves GL_INVALID_ENUM pending before the scripted glClear. The clear's GL_OUT_OF_MEMORY
    // then finds the place taken and is lost, so the second read gives no error.
    glCreateShader(0x1234);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(fake::GlCallsWithoutContext(), 0);

    DestroyRenderContext();
    // Without a context the call is counted and has no effect: blending stays off. In a real
    // program such a call would go unnoticed, so the count is the only trace.
    glEnable(GL_BLEND);
    EXPECT_EQ(fake::GlCallsWithoutContext(), 1);
    EXPECT_FALSE(fake::IsGlEnabled(GL_BLEND));
    EXPECT_EQ(wglGetProcAddress("glUseProgram"), nullptr);
}

// ReleaseDC goes by the device context alone. A window of a CS_OWNDC class has its own, never
// taken and gone with the window; the screen's and a shared one are taken until given back.
TEST_F(DoubleTest, DeviceContextsAreGivenBackByThemselvesWhateverWindowIsNamed) {
    WNDCLASSEXA ownClass = TestClass("Own Class");
    // Gives each window of the class a device context of its own, which is the difference the two
    // classes are here to show.
    ownClass.style = CS_OWNDC;
    ASSERT_NE(RegisterClassExA(&ownClass), 0);
    const WNDCLASSEXA sharedClass = TestClass("Shared Class");
    ASSERT_NE(RegisterClassExA(&sharedClass), 0);
    HWND own = MakeWindow("Own Class");
    HWND shared = MakeWindow("Shared Class");
    const HDC ownDc = GetDC(own);
    const HDC sharedDc = GetDC(shared);
    const HDC screenDc = GetDC(nullptr);
    // Three were asked for and two are held: the shared one and the screen's. The window's own is
    // not on loan and does not count.
    EXPECT_EQ(fake::HeldDeviceContexts(), 2);
    // The rows build on each other, as held is the total after the call. It goes 2, 2, 1, 1, 0, 0,
    // 0: the own context changes nothing though its release succeeds, and giving back a shared one
    // twice fails the second time.
    const struct {
        const char* name;
        HWND window;
        HDC deviceContext;
        int result;
        int held;
    } rows[] = {
        {"own, named right", own, ownDc, 1, 2},
        {"own, no window named", nullptr, ownDc, 1, 2},
        {"shared, another window named", own, sharedDc, 1, 1},
        {"shared, again", shared, sharedDc, 0, 1},
        {"the screen's, a window named", shared, screenDc, 1, 0},
        {"the screen's, again", nullptr, screenDc, 0, 0},
        {"none", own, nullptr, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReleaseDC(row.window, row.deviceContext), row.result) << row.name;
        EXPECT_EQ(fake::HeldDeviceContexts(), row.held) << row.name;
    }
    // A window's device contexts go with it.
    GetDC(shared);
    ASSERT_TRUE(DestroyWindow(own));
    ASSERT_TRUE(DestroyWindow(shared));
    EXPECT_EQ(fake::HeldDeviceContexts(), 0);
    // The handles have outlived their windows. Even the own context, whose release succeeded
    // before, is unknown now.
    EXPECT_EQ(ReleaseDC(own, ownDc), 0);
    EXPECT_EQ(ReleaseDC(shared, sharedDc), 0);
}

// Only a format the display offers, and one per window; a refusal leaves the last error alone.
TEST_F(DoubleTest, SetPixelFormatTakesOnlyAnOfferedFormatOncePerWindow) {
    WNDCLASSEXA windowClass = TestClass("Own Class");
    windowClass.style = CS_OWNDC;
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    const HDC dc = GetDC(MakeWindow("Own Class"));
    PIXELFORMATDESCRIPTOR request;
    std::memset(&request, 0, sizeof(request));
    // The structure describes its own size and version, which the system expects to be filled in.
    // All other wishes stay zero.
    request.nSize = sizeof(request);
    request.nVersion = 1;
    const int chosen = ChoosePixelFormat(dc, &request);
    // Formats are counted from 1. A choice above 1 guarantees that chosen - 1 in the last row is
    // also an offered format, so its refusal can only mean that the window already has another
    // one.
    EXPECT_GT(chosen, 1);
    EXPECT_LE(chosen, fake::kPixelFormats);
    const struct {
        int format;
        BOOL result;
    } rows[] = {{0, FALSE},       {-1, FALSE}, {fake::kPixelFormats + 1, FALSE},
                {chosen, TRUE},   {chosen, TRUE}, {chosen - 1, FALSE}};
    // The order counts. The first three are refused before the window has a format, the fourth
    // sets it, and the fifth shows that setting the same one again is accepted.
    for (const auto& row : rows) {
        SetLastError(42);
        EXPECT_EQ(SetPixelFormat(dc, row.format, &request), row.result) << row.format;
        EXPECT_EQ(GetLastError(), 42u) << row.format;
    }
}

// For tests that need a working context: a window is made, the context created for it and the
// newer functions looked up, in that order, since each step needs the one before. A failed ASSERT
// here keeps the test body from running.
class GlDoubleTest : public DoubleTest {
protected:
    void SetUp() override {
        DoubleTest::SetUp();
        const WNDCLASSEXA windowClass = TestClass("Test Class");
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        g_renderContext.window = MakeWindow("Test Class");
        ASSERT_TRUE(CreateRenderContext());
        ASSERT_TRUE(LoadOpenGlExtensions(nullptr));
    }

    // Does not look at the compile status, so that tests can use it for sources that are meant to
    // fail. The null length array means that the source is terminated. The shader belongs to the
    // caller.
    static GLuint Compile(GLenum type, const char* source) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    // Asks for the length first and then reads that many characters. The terminator is part of the
    // length, so it ends up inside the returned string and has to be in the expected text. The
    // filling of 'x' would show any place the driver left unwritten.
    static std::string ShaderLog(GLuint shader) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(length), 'x');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        return log;
    }
};

TEST_F(GlDoubleTest, ShadersCompileLinkAndExposeTheirUniformsLikeADriver) {
    const GLuint broken = Compile(GL_VERTEX_SHADER, "#error not today\nvoid main() {}");
    // A missing main is the linker's to find.
    const GLuint noMain = Compile(GL_VERTEX_SHADER, "uniform float x;");
    // Starts as the opposite of the expected answer, so a query that wrote nothing would be
    // noticed. The status further down is set up the same way.
    GLint compiled = GL_FALSE;
    glGetShaderiv(noMain, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(compiled, GL_TRUE);
    glDeleteShader(noMain);
    GLint status = GL_TRUE;
    glGetShaderiv(broken, GL_COMPILE_STATUS, &status);
    EXPECT_EQ(status, GL_FALSE);
    // The reported length counts the terminator, and the log arrives terminated.
    EXPECT_EQ(ShaderLog(broken), std::string("0:1(1): error: #error not today\n") + '\0');

    // Only what main's path names is active: not a uniform that only an uncalled function or a
    // comment names, nor one merely declared.
    const GLuint vertex = Compile(GL_VERTEX_SHADER,
                                  "uniform mat4 g_a;\nuniform vec4 tint[2];\n"
                                  "uniform float orphaned;\nuniform float viaHelper;\n"
                                  "float Helper() { return viaHelper; }\n"
                                  "float Orphan() { return orphaned; }\n"
                                  "void main() { gl_Position = tint[1] * g_a * Helper(); }\n");
    // fade and shade are read by main and become active, shade through a single component. spot
    // appears only in a comment and must not.
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER,
                                    "uniform float fade;\nuniform vec2 spot;\nuniform vec4 shade;\n"
                                    "out vec4 o;\n"
                                    "void main() { o = vec4(fade) * shade.x; /* spot */ }\n");
    const GLuint unlinked = glCreateProgram();
    const GLuint withoutMain = Compile(GL_FRAGMENT_SHADER, "uniform float fade;");
    glAttachShader(unlinked, withoutMain);
    // The shader is attached, so this only flags it. It goes when the program is deleted at the
    // end of this part.
    glDeleteShader(withoutMain);
    glLinkProgram(unlinked);
    EXPECT_FALSE(fake::IsProgramLinked(unlinked));
    // A program that did not link can be neither used nor asked for its uniforms. The location is
    // -1 as for an unknown name, but an error tells the two cases apart.
    glUseProgram(unlinked);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(glGetUniformLocation(unlinked, "fade"), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    glDeleteProgram(unlinked);

    // Two programs from the same pair of shaders: attaching does not use a shader up, and the
    // second program is needed to compare locations between programs.
    GLuint programs[2];
    for (GLuint& program : programs) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        ASSERT_TRUE(fake::IsProgramLinked(program));
    }
    const GLuint program = programs[0];
    EXPECT_EQ(fake::ActiveUniforms(program),
              (std::vector<std::string>{"g_a", "tint", "viaHelper", "fade", "shade"}));
    // The first two are declared but not active. tint has 2 elements, so [2] is past its end; g_a
    // is no array, so only [0] is accepted; [x] is no index. An inactive name gives -1 and raises
    // no error.
    for (const char* inactive : {"orphaned", "spot", "missing", "tint[2]", "g_a[1]", "fade[x]"}) {
        EXPECT_EQ(glGetUniformLocation(program, inactive), -1) << inactive;
    }
    const GLint fade = glGetUniformLocation(program, "fade");
    const GLint tint = glGetUniformLocation(program, "tint");
    EXPECT_EQ(glGetUniformLocation(program, "tint[0]"), tint);
    // The elements of an array have consecutive locations, so code may look up the first and count
    // from there.
    EXPECT_EQ(glGetUniformLocation(program, "tint[1]"), tint + 1);
    EXPECT_EQ(glGetUniformLocation(program, "g_a[0]"), glGetUniformLocation(program, "g_a"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The places are the driver's: not 0 to n-1, and another program need not agree.
    std::vector<GLint> locations;
    for (const std::string& name : fake::ActiveUniforms(program)) {
        locations.push_back(fake::UniformLocationOf(program, name));
    }
    // The five names are g_a, tint, viaHelper, fade and shade. Dense numbering would give 0, 1, 3,
    // 4, 5 if tint's two elements take two places, and 0 to 4 if they do not. Neither may happen,
    // so that code which guesses a location fails here.
    EXPECT_NE(locations, (std::vector<GLint>{0, 1, 3, 4, 5}));
    EXPECT_NE(locations, (std::vector<GLint>{0, 1, 2, 3, 4}));
    EXPECT_NE(fake::UniformLocationOf(programs[1], "fade"), fade);

    // An upload must fit the declared type and count; one that does not stores nothing.
    glUseProgram(program);
    const GLfloat values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The rows share one program, so holds is what the uniform contains after everything up to
    // that row. Refused uploads mostly send from values + 1, whose first number is 2: had one been
    // stored, fade would no longer be 1.
    const struct {
        const char* name;
        std::function<void()> upload;
        GLenum error;
        const char* uniform;
        std::vector<float> holds;
    } uploads[] = {
        {"float", [&] { glUniform1fv(fade, 1, values); }, GL_NO_ERROR, "fade", {1}},
        {"two floats to a float", [&] { glUniform2fv(fade, 1, values + 1); },
         GL_INVALID_OPERATION, "fade", {1}},
        {"a count of 2 to a non-array", [&] { glUniform1fv(fade, 2, values + 1); },
         GL_INVALID_OPERATION, "fade", {1}},
        {"a matrix to a float", [&] { glUniformMatrix4fv(fade, 1, GL_FALSE, values); },
         GL_INVALID_OPERATION, "fade", {1}},
        {"a negative count", [&] { glUniform1fv(fade, -1, values + 1); }, GL_INVALID_VALUE,
         "fade", {1}},
        {"four floats to a matrix",
         [&] { glUniform4fv(glGetUniformLocation(program, "g_a"), 1, values); },
         GL_INVALID_OPERATION, "g_a", std::vector<float>(16, 0.0f)},
        {"a matrix", [&] {
             glUniformMatrix4fv(glGetUniformLocation(program, "g_a"), 1, GL_FALSE, values);
         },
         GL_NO_ERROR, "g_a", std::vector<float>(values, values + 16)},
        {"a transposed matrix", [&] {
             // GL_TRUE says that the data is in row order, while uniforms are kept by columns. The
             // second stored number is therefore values[4], which is 5, the third values[8], which
             // is 9.
             glUniformMatrix4fv(glGetUniformLocation(program, "g_a"), 1, GL_TRUE, values);
         },
         GL_NO_ERROR, "g_a", {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}},
        {"the whole array", [&] { glUniform4fv(tint, 2, values); }, GL_NO_ERROR, "tint",
         std::vector<float>(values, values + 8)},
        {"past the array's end", [&] { glUniform4fv(tint + 1, 2, values + 8); }, GL_NO_ERROR,
         "tint", {1, 2, 3, 4, 9, 10, 11, 12}},
        {"a place that is no uniform", [&] { glUniform1fv(fade + 1, 1, values); },
         GL_INVALID_OPERATION, "fade", {1}},
        {"location -1", [&] { glUniform4fv(-1, 3, values); }, GL_NO_ERROR, "fade", {1}},
    };
    for (const auto& row : uploads) {
        SCOPED_TRACE(row.name);
        row.upload();
        // Reading the error also clears it, so each row starts without one.
        EXPECT_EQ(glGetError(), row.error);
        EXPECT_EQ(fake::UniformValueOf(program, row.uniform), row.holds);
    }
    // Every call is recorded with what it sent, stored or not.
    ASSERT_EQ(fake::UniformUploads().size(), std::size(uploads));
    // Row 1 sent two floats from values + 1 and was refused. The record still holds 2 and 3, which
    // shows what the caller tried.
    EXPECT_EQ(fake::UniformUploads()[1].values, (std::vector<float>{2, 3}));
    EXPECT_EQ(fake::UniformUploads()[1].program, program);
    // Without a program in use even -1 is refused.
    glUseProgram(0);
    glUniform1fv(-1, 1, values);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));

    // Attached shaders flagged for deletion go with their program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteShader(broken);
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Shader), (std::set<GLuint>{vertex, fragment}));
    glDeleteProgram(programs[0]);
    // Deleting the first program frees neither shader, as this one still has them attached. With
    // it the last references go and the count reaches zero.
    glDeleteProgram(programs[1]);
    EXPECT_EQ(fake::LiveGlObjectCount(), 0);
}

// A compatibility context links whatever stages are there, even none.
TEST_F(GlDoubleTest, ProgramsLinkAnyStagesThatCompiledEachWithOneMain) {
    const GLenum v = GL_VERTEX_SHADER;
    const GLenum f = GL_FRAGMENT_SHADER;
    const char* vertex = "uniform float c;\nvoid main() { gl_Position = vec4(c); }\n";
    const char* fragment = "uniform float c;\nout vec4 o;\nvoid main() { o = vec4(c); }\n";
    struct Row {
        const char* name;
        std::vector<std::pair<GLenum, const char*>> shaders;
        std::string log;  // empty: links
    };
    // A stage may be absent, but one that is present needs exactly one main. The log doubles as
    // the expected result: empty means that the program links, so each failure is tied to its own
    // text.
    const Row rows[] = {
        {"both stages", {{v, vertex}, {f, fragment}}, ""},
        {"vertex alone", {{v, vertex}}, ""},
        {"fragment alone", {{f, fragment}}, ""},
        {"no shader", {}, ""},
        {"a shader that did not compile",
         {{v, "#error no\nvoid main() {}\n"}, {f, fragment}},
         "error: linking with uncompiled/unspecialized shader"},
        {"vertex without main", {{v, "uniform float c;\n"}, {f, fragment}},
         "error: vertex shader lacks `main'\n"},
        // A prototype is no definition.
        {"fragment without main", {{v, vertex}, {f, "void main();\n"}},
         "error: fragment shader lacks `main'\n"},
        {"two mains in a stage", {{v, vertex}, {v, "void main() {}\n"}},
         "error: function `main' is multiply defined\n"},
        // Even where one stage does not use it.
        {"a uniform of two types",
         {{v, vertex}, {f, "uniform vec2 c;\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"}},
         "error: uniform `c' declared as type `vec2' and type `float'\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GLuint program = glCreateProgram();
        for (const auto& [type, source] : row.shaders) {
            // The shader's name is not kept. These objects stay until the double is reset.
            glAttachShader(program, Compile(type, source));
        }
        glLinkProgram(program);
        EXPECT_EQ(fake::IsProgramLinked(program), row.log.empty());
        // Filled beforehand, because an empty log must be written as an empty string: for a
        // program that links, "unchanged" has to be gone.
        char log[256] = "unchanged";
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        EXPECT_EQ(log, row.log);
        // A failed link is reported through the status and the log. It raises no error, so a
        // caller that only asks glGetError would miss it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A name of the other kind is an invalid operation, a name of nothing an invalid value.
TEST_F(GlDoubleTest, ProgramAndShaderNamesAreNotInterchangeable) {
    const GLuint program = glCreateProgram();
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    // Must be a name the double has not handed out. One program and one shader have been made
    // here, so 999 is far from what is in use.
    const GLuint nothing = 999;
    // Programs and shaders share one set of names, so the driver can tell a wrong kind from an
    // unknown name. The calls are wrapped in functions because each takes different arguments.
    const struct {
        const char* name;
        std::function<void()> call;
        GLenum error;
    } rows[] = {
        {"use a shader", [&] { glUseProgram(shader); }, GL_INVALID_OPERATION},
        {"use nothing", [&] { glUseProgram(nothing); }, GL_INVALID_VALUE},
        {"link a shader", [&] { glLinkProgram(shader); }, GL_INVALID_OPERATION},
        {"look up in a shader", [&] { glGetUniformLocation(shader, "c"); }, GL_INVALID_OPERATION},
        {"look up in nothing", [&] { glGetUniformLocation(0, "c"); }, GL_INVALID_VALUE},
        {"attach a program", [&] { glAttachShader(program, program); }, GL_INVALID_OPERATION},
        {"attach to a shader", [&] { glAttachShader(shader, shader); }, GL_INVALID_OPERATION},
        {"compile a program", [&] { glCompileShader(program); }, GL_INVALID_OPERATION},
        {"compile nothing", [&] { glCompileShader(nothing); }, GL_INVALID_VALUE},
        {"delete a shader as a program", [&] { glDeleteProgram(shader); }, GL_INVALID_OPERATION},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.call();
        // The read clears the error, so that a row cannot pass on what an earlier one raised.
        EXPECT_EQ(glGetError(), row.error);
    }
    // Both objects are still there: the refused calls, deletion of the wrong kind among them, had
    // no effect.
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Program), std::set<GLuint>{program});
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Shader), std::set<GLuint>{shader});
}

// The element-array binding and the attributes belong to the vertex array; the array-buffer
// binding is the context's. A deleted buffer leaves only the vertex array that is bound.
TEST_F(GlDoubleTest, VertexArraysKeepTheirBuffersUnlessOneIsDeletedWhileTheyAreBound) {
    GLuint arrays[3] = {};
    glGenVertexArrays(3, arrays);
    GLuint buffers[3] = {};
    glGenBuffers(3, buffers);
    // The vertex array is bound first because the steps after it are stored in it. The attribute
    // takes whichever array buffer is bound at the time of glVertexAttribPointer, so that binding
    // has to come before the pointer; the element buffer goes straight into the bound vertex
    // array.
    const auto fill = [&](GLuint array, GLuint vertices, GLuint indices) {
        glBindVertexArray(array);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    };
    fill(arrays[0], buffers[0], buffers[1]);
    // A switch to an array that has not been set up shows what was stored where: no element buffer
    // and no attributes come along, but the array-buffer binding is still buffers[0].
    glBindVertexArray(arrays[1]);
    EXPECT_EQ(fake::ElementBufferOf(arrays[1]), 0u);
    EXPECT_TRUE(fake::EnabledAttributesOf(arrays[1]).empty());
    EXPECT_EQ(fake::BoundArrayBuffer(), buffers[0]);

    // Deleted while its array is bound: gone from it. Deleted while unbound: kept.
    glBindVertexArray(arrays[0]);
    glDeleteBuffers(1, &buffers[0]);
    EXPECT_EQ(fake::BoundArrayBuffer(), 0u);
    // The map goes from attribute to buffer. Attribute 0 is still enabled but has lost its buffer,
    // shown as 0. This is the state the draw table uses later for an incomplete array.
    EXPECT_EQ(fake::EnabledAttributesOf(arrays[0]), (std::map<GLuint, GLuint>{{0, 0}}));
    EXPECT_EQ(fake::ElementBufferOf(arrays[0]), buffers[1]);
    fill(arrays[1], buffers[2], buffers[2]);
    // With no vertex array bound, the deletion that follows reaches the context's own binding but
    // not arrays[1].
    glBindVertexArray(0);
    glDeleteBuffers(1, &buffers[2]);
    // The array still names the deleted buffer in both places, although the buffer no longer
    // counts as a live object. For drawing, arrays[1] therefore remains complete.
    EXPECT_EQ(fake::EnabledAttributesOf(arrays[1]), (std::map<GLuint, GLuint>{{0, buffers[2]}}));
    EXPECT_EQ(fake::ElementBufferOf(arrays[1]), buffers[2]);
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Buffer), std::set<GLuint>{buffers[1]});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Only the default vertex array reads attributes from client memory.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<void*>(12));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindVertexArray(arrays[2]);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<void*>(12));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Binding a name that is no buffer makes one.
    glBindBuffer(GL_ARRAY_BUFFER, 77);
    EXPECT_EQ(fake::LiveGlObjects(fake::GlObjectKind::Buffer), (std::set<GLuint>{buffers[1], 77}));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Deleting the bound array goes back to the default one.
    glDeleteVertexArrays(1, &arrays[2]);
    EXPECT_EQ(fake::BoundVertexArray(), 0u);

    // A draw checks its mode, count and type. One that lacks what the game's draws need raises
    // nothing, as a compatibility context does, but is counted.
    const GLuint program = glCreateProgram();
    // A main without attributes or uniforms is enough, as the draws are about what is bound and
    // not about the result.
    glAttachShader(program, Compile(GL_VERTEX_SHADER, "void main() {}"));
    glLinkProgram(program);
    // incomplete is how far the row moves the double's count. A draw refused for its mode, count
    // or type is not counted as well, and an incomplete one raises no error, so the two columns
    // are never both set.
    const struct {
        const char* name;
        GLuint array;
        GLuint programInUse;
        GLenum mode;
        GLsizei count;
        GLenum type;
        GLenum error;
        int incomplete;
    } draws[] = {
        {"complete", arrays[1], program, GL_TRIANGLES, 3, GL_UNSIGNED_INT, GL_NO_ERROR, 0},
        {"quads", arrays[1], program, 0x0007, 4, GL_UNSIGNED_INT, GL_NO_ERROR, 0},
        {"no mode", arrays[1], program, 0x000F, 3, GL_UNSIGNED_INT, GL_INVALID_ENUM, 0},
        {"negative count", arrays[1], program, GL_TRIANGLES, -1, GL_UNSIGNED_INT,
         GL_INVALID_VALUE, 0},
        {"float indices", arrays[1], program, GL_TRIANGLES, 3, GL_FLOAT, GL_INVALID_ENUM, 0},
        {"no vertex array", 0, program, GL_TRIANGLES, 3, GL_UNSIGNED_INT, GL_NO_ERROR, 1},
        {"no program", arrays[1], 0, GL_TRIANGLES, 3, GL_UNSIGNED_INT, GL_NO_ERROR, 1},
        {"an attribute without its buffer", arrays[0], program, GL_TRIANGLES, 3,
         GL_UNSIGNED_INT, GL_NO_ERROR, 1},
    };
    for (const auto& row : draws) {
        SCOPED_TRACE(row.name);
        // The count keeps growing over the rows, so each is judged by the difference.
        const int before = fake::IncompleteDraws();
        glBindVertexArray(row.array);
        glUseProgram(row.programInUse);
        glDrawElements(row.mode, row.count, row.type, nullptr);
        EXPECT_EQ(glGetError(), row.error);
        EXPECT_EQ(fake::IncompleteDraws() - before, row.incomplete);
    }
    // No element buffer.
    GLuint bare = 0;
    glGenVertexArrays(1, &bare);
    glBindVertexArray(bare);
    // The last row left the program in use and a vertex array is bound, so the element buffer is
    // what is missing. Together with the three incomplete rows that makes 4.
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    EXPECT_EQ(fake::IncompleteDraws(), 4);
}

// The system OpenGL library exports OpenGL 1.1 and WGL; the driver finds only what is newer.
TEST_F(GlDoubleTest, TheLibraryExportsOpenGl11AndTheDriverTheRest) {
    const HMODULE library = LoadLibraryA("Opengl32.dll");
    ASSERT_NE(library, nullptr);
    using AnyFunction = void (*)();
    // All functions are compared as one pointer type, whatever their real signatures; none is
    // called through it. A name may be exported, known to the driver, or neither, and no row has
    // both.
    const struct {
        const char* name;
        AnyFunction exported;  // null: not exported
        bool fromDriver;
    } rows[] = {
        {"glEnable", reinterpret_cast<AnyFunction>(&glEnable), false},
        {"glDrawElements", reinterpret_cast<AnyFunction>(&glDrawElements), false},
        {"wglGetProcAddress", reinterpret_cast<AnyFunction>(&wglGetProcAddress), false},
        {"glBindBuffer", nullptr, true},
        {"glActiveTexture", nullptr, true},
        {"glNoSuchFunction", nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before each of the two lookups, since a failed GetProcAddress writes its own code
        // and the check after the driver's lookup needs a fresh 42.
        SetLastError(42);
        const FARPROC exported = GetProcAddress(library, row.name);
        EXPECT_EQ(reinterpret_cast<AnyFunction>(exported), row.exported);
        EXPECT_EQ(GetLastError(), row.exported != nullptr ? 42u : fake::kErrorProcNotFound);
        // The driver's lookup leaves the last error alone when it finds nothing.
        SetLastError(42);
        // Even for glEnable the driver answers null while a context is current. A loader therefore
        // has to ask the library as well and cannot rely on one source.
        EXPECT_EQ(wglGetProcAddress(row.name) != nullptr, row.fromDriver);
        EXPECT_EQ(GetLastError(), 42u);
    }
    // Gives back the reference that LoadLibraryA took at the start.
    EXPECT_TRUE(FreeLibrary(library));
}

TEST_F(GlDoubleTest, ShaderCompilerQueryCanBeAnsweredOrUnknown) {
    struct Row {
        fake::ShaderCompilerQuery query;
        GLboolean answer;
        GLenum error;
    };
    for (const Row& row : {Row{fake::ShaderCompilerQuery::Available, GL_TRUE, GL_NO_ERROR},
                           Row{fake::ShaderCompilerQuery::Unavailable, GL_FALSE, GL_NO_ERROR},
                           Row{fake::ShaderCompilerQuery::Unknown, 42, GL_INVALID_ENUM}}) {
        fake::SetShaderCompilerQuery(row.query);
        // 42 is neither GL_TRUE nor GL_FALSE. In the row of the unknown query it has to survive,
        // because a refused glGetBooleanv writes nothing; a caller must look at the error before
        // it believes the answer.
        GLboolean answer = 42;
        glGetBooleanv(GL_SHADER_COMPILER, &answer);
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(glGetError(), row.error);
    }
}

TEST_F(DoubleTest, ScriptsMatchByCallNumberOrPredicateAndCanKeepTheOwnResult) {
    // As a SHORT, 0x8000 is -32768, which is the answer given to the second call.
    fake::ScriptCall("GetAsyncKeyState", 2, fake::Returns(-32768));
    // The predicate sees arguments as text: 'A' arrives as "65". It ignores the call number and
    // matches on the key alone.
    fake::ScriptCallWhen(
        "GetAsyncKeyState", [](const fake::Call& call, int) { return call.args[0] == "65"; },
        fake::Returns(1));
    // No frame ends in this test, so unscripted reads of this key see the first element, 0. The
    // -32768 of the second read can therefore only come from the script by number.
    fake::ScriptKeyState(VK_SPACE, {0, static_cast<SHORT>(0x8000), 0});

    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), -32768);
    EXPECT_EQ(GetAsyncKeyState('A'), 1);
    // Neither script fits the fourth call: the number is wrong and so is the key. The double's own
    // answer, 0 for a key without a script, comes through.
    EXPECT_EQ(GetAsyncKeyState(VK_LEFT), 0);

    // A script that sets only the last error leaves the result to the double's behaviour.
    fake::Outcome errorOnly;
    // No result is set, just the error. The icon returned below is the double's own.
    errorOnly.lastError = 42;
    fake::ScriptEveryCall("LoadIconA", errorOnly);
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), 42u);
    // Scripted calls count like the others, so numbers in further scripts must include them.
    EXPECT_EQ(fake::CountCalls("GetAsyncKeyState"), 4);
}

TEST_F(GlDoubleTest, WithRecordingOffCallsStillAnswerAndCountButLeaveNoRecord) {
    fake::ScriptKeyState(VK_SPACE, {static_cast<SHORT>(0x8000)});
    // Call numbers go on counting while nothing is recorded.
    fake::ScriptCall("glGetError", fake::CountCalls("glGetError") + 2,
                     fake::Returns(GL_OUT_OF_MEMORY));
    // The call number for the script was worked out before this, and the script still hits the
    // right call. Clearing the records does not start the counting over.
    fake::ClearRecords();
    fake::SetRecording(false);

    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), -32768);
    glEnable(GL_BLEND);
    EXPECT_TRUE(fake::IsGlEnabled(GL_BLEND));
    const GLfloat value = 1.0f;
    // No program is in use, so the upload is refused and leaves an error. With recording on, even
    // a refused upload would be in the list; here it must not be.
    glUniform1fv(0, 1, &value);  // no program in use
    // This is the first glGetError since the number was worked out, so it reports and clears the
    // real error. The second one meets the script, although neither call has been recorded.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    EXPECT_TRUE(fake::Calls().empty());
    EXPECT_TRUE(fake::UniformUploads().empty());

    fake::SetRecording(true);
    glDisable(GL_BLEND);
    EXPECT_FALSE(fake::IsGlEnabled(GL_BLEND));
    // Calls are kept as text with decimal arguments; 3042 is GL_BLEND. The one entry in the whole
    // list shows that nothing from the silent stretch is added afterwards.
    EXPECT_EQ(fake::CallTextsOf({"glDisable"}), (std::vector<std::string>{"glDisable(3042)"}));
    EXPECT_EQ(fake::Calls().size(), 1u);
}

}  // namespace
