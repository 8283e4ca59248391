// The rules every side of the platform shares (platform/*_rules.h), checked once, directly and
// through the double. Where Windows' documentation leaves room, the expectations are what Wine
// answered to a small probe program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel_rules.h"
#include "platform/window_rules.h"
#include "tests/host/fixture.h"

namespace {

using system_rules::DefaultAction;

// No module is loaded at either address. The tests just pass these values in and compare them, so
// what counts is that the two differ from each other and from null.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
const HINSTANCE kOtherModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x12340000));
// PeekMessageA's filter value for messages that went to no window. The cast through intptr_t
// widens -1 to pointer width first, so that all bits of the handle are set in a 64-bit build too.
const HWND kThreadMessages = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
// Differs from the key messages queued beside it, so that the number alone shows which message a
// peek took.
constexpr UINT kPrivateMessage = 0x0400;

// Puts the number into the pointer itself, as Windows does where a class name parameter may carry
// an atom. The result points at no characters: it may be passed on and compared, but not read or
// printed as a string.
LPCSTR Atom(uintptr_t atom) {
    return reinterpret_cast<LPCSTR>(atom);
}

// The procedures the rules entered, as "window:message", and the windows they had the side destroy.
std::vector<std::string> Entered;
// EnterAndRecord and RecordDestroy are plain functions that get no context argument, so what they
// record goes into globals. SetUp empties both lists, or a test would see the entries of the one
// before it.
std::vector<HWND> Destroyed;

// Answers without the default procedure. Creation goes on only if WM_NCCREATE gets a nonzero
// answer, while 0 is the go-ahead for WM_CREATE. For WM_CLOSE the 0 means that nothing is
// destroyed, which lets a test see the sending of WM_CLOSE apart from the destruction.
LRESULT CALLBACK RulesProcedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_NCCREATE ? TRUE : 0;
}

// Notes the entry before the procedure runs, so a message sent from inside another one is listed
// after it. Both parts are decimal: WM_CLOSE to a window whose handle has the value 5 would read
// "5:16".
LRESULT EnterAndRecord(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam) {
    Entered.push_back(std::to_string(reinterpret_cast<uintptr_t>(window)) + ":" +
                      std::to_string(message));
    return procedure(window, message, wParam, lParam);
}

// Claims success but takes nothing out of the window system itself. A test that needs a window
// really gone calls TearDownWindow.
BOOL RecordDestroy(HWND window) {
    Destroyed.push_back(window);
    return TRUE;
}

// The two deeds the rules leave to their caller. The functions are matched by position, so their
// order has to follow the fields of WindowCalls.
const system_rules::WindowCalls kCalls = {EnterAndRecord, RecordDestroy};

// The name may also be a value from Atom(), since it is handed on here without being read. The
// module becomes the owner of the class, which decides together with the name whether a
// registration is a duplicate.
WNDCLASSEXA ClassNamed(LPCSTR name, HINSTANCE module) {
    return kelvo_test::TestWindowClass(name, RulesProcedure, module);
}

// A fresh window system with one class of kModule's.
class WindowRulesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so system_ starts empty by itself; the
    // two global lists do not and are cleared here. The class has to be in place before Make can
    // be called with its default arguments.
    void SetUp() override {
        Entered.clear();
        Destroyed.clear();
        const WNDCLASSEXA windowClass = ClassNamed("Rules Class", kModule);
        atom_ = system_rules::RegisterWindowClass(system_, &windowClass, &lastError_);
        ASSERT_NE(atom_, 0);
    }
    // Creates in two steps: AddWindow looks up the class and yields the window's record, or null
    // with the last error set; StartWindow then carries the creation through and its answer is the
    // result. The null check must stand between them, because the handle is read from the record.
    // An explicit null className is passed on as null, not replaced by the default.
    HWND Make(LPCSTR className = "Rules Class", HINSTANCE module = kModule) {
        const system_rules::Window* window = system_rules::AddWindow(
            system_, className, module, "t", 0, 0, RECT{0, 0, 10, 10}, &lastError_);
        return window == nullptr ? nullptr
                                 : system_rules::StartWindow(system_, kCalls, window->handle);
    }
    system_rules::WindowSystem system_;
    ATOM atom_ = 0;
    // 42 stands for "not touched": a test that still finds it after a call knows that the call
    // left the last error alone.
    DWORD lastError_ = 42;
};

// PeekMessageA takes the first message for its window (any for null, only those posted to no
// window for -1); another window's messages stay queued, and PostQuitMessage's quit comes only
// after the window's own, but whatever the window. A window that is gone is refused.
TEST_F(WindowRulesTest, PeekingTakesOnlyItsWindowsMessagesThenTheQuit) {
    const HWND a = Make();
    const HWND b = Make();
    // Once torn down, this is a handle the system did give out but no longer knows. The last row
    // uses it to show that a refused window wins even over a waiting quit.
    const HWND gone = Make();
    system_rules::TearDownWindow(system_, kCalls, gone, &lastError_);
    // Where nothing is found, the row expects message 0 and a null window, which is what the
    // record holds before the call.
    const struct {
        const char* name;
        std::vector<MSG> queued;
        bool quit;
        HWND filter;
        BOOL found;
        UINT message;  // of what it took
        HWND window;   // of what it took
        DWORD lastError;
    } rows[] = {
        {"any window: the first", {system_rules::MakeMessage(a, WM_KEYDOWN, 'A', 0),
                                   system_rules::MakeMessage(b, WM_KEYUP, 'B', 0)},
         false, nullptr, TRUE, WM_KEYDOWN, a, 42},
        {"a window: its own, past another's", {system_rules::MakeMessage(a, WM_KEYDOWN, 'A', 0),
                                               system_rules::MakeMessage(b, WM_KEYUP, 'B', 0)},
         false, b, TRUE, WM_KEYUP, b, 42},
        {"-1: only what went to no window",
         {system_rules::MakeMessage(a, WM_KEYDOWN, 'A', 0),
          system_rules::MakeMessage(nullptr, kPrivateMessage, 0, 0)},
         false, kThreadMessages, TRUE, kPrivateMessage, nullptr, 42},
        {"a window: nothing of another's", {system_rules::MakeMessage(a, WM_KEYDOWN, 'A', 0)},
         false, b, FALSE, 0, nullptr, 42},
        {"a window: its own before the quit", {system_rules::MakeMessage(a, WM_KEYDOWN, 'A', 0)},
         true, a, TRUE, WM_KEYDOWN, a, 42},
        {"a window: the quit past another's", {system_rules::MakeMessage(a, WM_KEYDOWN, 'A', 0)},
         true, b, TRUE, WM_QUIT, nullptr, 42},
        {"-1: the quit too", {}, true, kThreadMessages, TRUE, WM_QUIT, nullptr, 42},
        {"a window that is gone, a quit waiting", {}, true, gone, FALSE, 0, nullptr,
         system_rules::kErrorInvalidWindowHandle},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Queue, quit flag and last error are all replaced for the row, so nothing that an earlier
        // row left behind can be taken by this one.
        system_.queue = row.queued;
        system_.quitPosted = row.quit;
        lastError_ = 42;
        MSG msg = system_rules::MakeMessage(nullptr, 0, 0, 0);
        // The range (0, 0) lets every message number through, so that the window filter alone
        // decides what is taken.
        EXPECT_EQ(system_rules::PeekQueue(system_, &msg, row.filter, 0, 0, PM_REMOVE, &lastError_),
                  row.found);
        EXPECT_EQ(msg.message, row.message);
        EXPECT_EQ(msg.hwnd, row.window);
        EXPECT_EQ(lastError_, row.lastError);
        // The quit comes from the quitPosted flag and not from the queue, so taking it shortens
        // nothing. With a's key queued and a quit waiting, filter a takes the key and leaves 1 - 1
        // = 0 messages, while filter b takes the quit and leaves 1 - 0 = 1.
        const size_t taken = row.found && row.message != WM_QUIT ? 1 : 0;
        EXPECT_EQ(system_.queue.size(), row.queued.size() - taken);
    }
}

// DefWindowProcA's one deed for each message: Alt+F4 (a system key-down with Alt's bit) posts
// SC_CLOSE; SC_CLOSE, with whatever the system keeps in its low four bits, sends WM_CLOSE; and
// WM_CLOSE destroys.
TEST_F(WindowRulesTest, TheDefaultProcedureClosesOnAltF4AndNothingLikeIt) {
    const LPARAM alt = system_rules::kAltDown;
    // DefaultActionOf only decides and needs neither system nor window. The four rows after Alt+F4
    // each change one thing about it: the Alt bit, the message, the key, the direction. In the row
    // with the system's bits, SC_CLOSE is 0xF060 and arrives as 0xF062; without its low four bits
    // it is 0xF060 again.
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        DefaultAction action;
    } rows[] = {
        {"Alt+F4", WM_SYSKEYDOWN, VK_F4, alt, DefaultAction::PostCloseCommand},
        {"F4 as a system key without Alt", WM_SYSKEYDOWN, VK_F4, 0, DefaultAction::None},
        {"F4 with Alt's bit as a plain key", WM_KEYDOWN, VK_F4, alt, DefaultAction::None},
        {"Alt and another key", WM_SYSKEYDOWN, 'A', alt, DefaultAction::None},
        {"Alt+F4 going up", WM_SYSKEYUP, VK_F4, alt, DefaultAction::None},
        {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, 0, DefaultAction::SendClose},
        {"SC_CLOSE and the system's bits", WM_SYSCOMMAND, SC_CLOSE | 0x2, 0,
         DefaultAction::SendClose},
        {"another command", WM_SYSCOMMAND, 0xF020, 0, DefaultAction::None},
        {"WM_CLOSE", WM_CLOSE, 0, 0, DefaultAction::Destroy},
        {"WM_NCCREATE", WM_NCCREATE, 0, 0, DefaultAction::None},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(system_rules::DefaultActionOf(row.message, row.wParam, row.lParam), row.action)
            << row.name;
    }

    // Each deed as done: posted, sent, and the side's DestroyWindow; WM_NCCREATE says go on.
    const HWND window = Make();
    // Make has already entered the procedure for the creation messages. Without this the checks
    // for an empty list and for exactly one entry below would fail.
    Entered.clear();
    EXPECT_EQ(system_rules::DefaultWindowProcedure(system_, kCalls, window, WM_NCCREATE, 0, 0),
              TRUE);
    // Alt+F4 must be posted, not sent: one message waits in the queue and the window's procedure
    // has not been entered. It is then up to a later dispatch to bring the command back.
    system_rules::DefaultWindowProcedure(system_, kCalls, window, WM_SYSKEYDOWN, VK_F4, alt);
    ASSERT_EQ(system_.queue.size(), 1u);
    EXPECT_EQ(system_.queue[0].hwnd, window);
    EXPECT_EQ(system_.queue[0].message, static_cast<UINT>(WM_SYSCOMMAND));
    EXPECT_EQ(system_.queue[0].wParam, static_cast<WPARAM>(SC_CLOSE));
    EXPECT_TRUE(Entered.empty());
    // The command sends WM_CLOSE (16) straight to the window's own procedure. RulesProcedure
    // answers it with 0 and goes no further, so Destroyed stays empty: closing is the procedure's
    // decision, not that of the command.
    system_rules::DefaultWindowProcedure(system_, kCalls, window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(Entered, std::vector<std::string>{
                           std::to_string(reinterpret_cast<uintptr_t>(window)) + ":16"});
    EXPECT_TRUE(Destroyed.empty());
    // Here WM_CLOSE reaches the default procedure itself, as when a window's procedure passes it
    // on, and the destruction is asked for through kCalls.
    system_rules::DefaultWindowProcedure(system_, kCalls, window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Destroyed, std::vector<HWND>{window});
}

// A class name matches without regard to case; a name pointer below 64 KB is an atom, looked up
// as one and never read as a string; "#n" names integer atom n.
TEST_F(WindowRulesTest, ClassNamesIgnoreCaseAndAtomsAreNeverReadAsNames) {
    // Same module and same name but for case, so it is a duplicate. The next test registers such a
    // name for another module and succeeds.
    const WNDCLASSEXA otherCase = ClassNamed("RULES CLASS", kModule);
    EXPECT_EQ(system_rules::RegisterWindowClass(system_, &otherCase, &lastError_), 0);
    EXPECT_EQ(lastError_, system_rules::kErrorClassAlreadyExists);

    // Lookups are compared with this address, so a hit must be the very same record and not just
    // one that looks alike. The loop below neither adds nor removes a class, which keeps the
    // address comparable.
    const system_rules::WindowClass* registered =
        system_rules::FindWindowClass(system_, "Rules Class", kModule);
    ASSERT_NE(registered, nullptr);
    const struct {
        const char* name;
        LPCSTR className;
        bool found;
    } lookups[] = {
        {"the name", "Rules Class", true},
        {"the name in other case", "rULES cLASS", true},
        {"a longer name", "Rules Class 2", false},
        {"a shorter name", "Rules Clas", false},
        {"its atom", Atom(atom_), true},
        {"an atom of no class", Atom(0xC0FF), false},
        {"a small integer atom", Atom(0x1234), false},
        {"null", nullptr, false},
    };
    for (const auto& lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        const system_rules::WindowClass* found =
            system_rules::FindWindowClass(system_, lookup.className, kModule);
        EXPECT_EQ(found, lookup.found ? registered : nullptr);
        // Set again for each row, because the refused unregistration further down leaves an error
        // code behind.
        lastError_ = 42;
        const HWND window = Make(lookup.className);
        EXPECT_EQ(window != nullptr, lookup.found);
        EXPECT_EQ(lastError_, lookup.found ? 42u : system_rules::kErrorCannotFindWindowClass);
        // The window from Make must still exist here. It is what makes the rows that find the
        // class fail with kErrorClassHasWindows; were it torn down first, the first row would
        // remove the class and the later lookups would miss it.
        EXPECT_EQ(system_rules::UnregisterWindowClass(system_, lookup.className, kModule,
                                                      &lastError_),
                  FALSE);
        EXPECT_EQ(lastError_, lookup.found ? system_rules::kErrorClassHasWindows
                                           : system_rules::kErrorClassDoesNotExist);
        system_rules::TearDownWindow(system_, kCalls, window, &lastError_);
    }

    // Registered under an atom: one below the string atoms names itself ("#4660" is 0x1234),
    // one above must be some class's.
    const WNDCLASSEXA integer = ClassNamed(Atom(0x1234), kModule);
    // 0x1234 is 4096 + 512 + 48 + 4 = 4660 and lies below 0xC000, where string atoms start.
    // Registering under it gives that same number back, and "#4660" then finds the class and
    // counts as its duplicate.
    EXPECT_EQ(system_rules::RegisterWindowClass(system_, &integer, &lastError_), 0x1234);
    EXPECT_NE(system_rules::FindWindowClass(system_, "#4660", kModule), nullptr);
    const WNDCLASSEXA hashName = ClassNamed("#4660", kModule);
    EXPECT_EQ(system_rules::RegisterWindowClass(system_, &hashName, &lastError_), 0);
    EXPECT_EQ(lastError_, system_rules::kErrorClassAlreadyExists);
    // 0xC0FF lies in the range of string atoms, which stand for a registered name. No class has
    // this one, so there is no name to register under and the call fails with an invalid handle.
    const WNDCLASSEXA unknownAtom = ClassNamed(Atom(0xC0FF), kModule);
    EXPECT_EQ(system_rules::RegisterWindowClass(system_, &unknownAtom, &lastError_), 0);
    EXPECT_EQ(lastError_, system_rules::kErrorInvalidHandle);
    // Works now because the loop tore down every window it made. Removal by atom takes the class
    // away under its name as well.
    EXPECT_TRUE(system_rules::UnregisterWindowClass(system_, Atom(atom_), kModule, &lastError_));
    EXPECT_EQ(system_rules::FindWindowClass(system_, "Rules Class", kModule), nullptr);
}

// Each module has its own class of a name, under the name's one atom; a window of one module's
// class does not hold another's.
TEST_F(WindowRulesTest, EachModuleHasItsOwnClassOfAName) {
    // Written in lower case on purpose: the atom is the same as for "Rules Class", but the record
    // keeps its own spelling, which is used further down to tell where a name came from.
    const WNDCLASSEXA theirs = ClassNamed("rules class", kOtherModule);
    EXPECT_EQ(system_rules::RegisterWindowClass(system_, &theirs, &lastError_), atom_);
    const system_rules::WindowClass* mine =
        system_rules::FindWindowClass(system_, "Rules Class", kModule);
    const system_rules::WindowClass* other =
        system_rules::FindWindowClass(system_, "Rules Class", kOtherModule);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(mine, other);
    EXPECT_EQ(other->copy.hInstance, kOtherModule);
    // A null module is no wildcard: it finds neither of the two classes.
    EXPECT_EQ(system_rules::FindWindowClass(system_, "Rules Class", nullptr), nullptr);

    const HWND window = Make("Rules Class", kOtherModule);
    ASSERT_NE(window, nullptr);
    // The only window belongs to the other module's class, so this one may go although the names
    // and the atom are the same.
    EXPECT_TRUE(system_rules::UnregisterWindowClass(system_, "Rules Class", kModule, &lastError_));
    EXPECT_FALSE(
        system_rules::UnregisterWindowClass(system_, "Rules Class", kOtherModule, &lastError_));
    EXPECT_EQ(lastError_, system_rules::kErrorClassHasWindows);
    // The atom lives on with its last class, and goes with it.
    const WNDCLASSEXA byAtom = ClassNamed(Atom(atom_), kModule);
    // kModule's class is gone, but the other module's still holds the atom. The new class gets its
    // name from there, which is why it is "rules class" and not the "Rules Class" it had at first.
    EXPECT_EQ(system_rules::RegisterWindowClass(system_, &byAtom, &lastError_), atom_);
    const system_rules::WindowClass* again =
        system_rules::FindWindowClass(system_, "RULES CLASS", kModule);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name, "rules class");
    // The window has to go before its class, or the second unregistration below would be refused
    // again.
    system_rules::TearDownWindow(system_, kCalls, window, &lastError_);
    EXPECT_TRUE(system_rules::UnregisterWindowClass(system_, "Rules Class", kModule, &lastError_));
    EXPECT_TRUE(
        system_rules::UnregisterWindowClass(system_, "Rules Class", kOtherModule, &lastError_));
    // Both classes of the name are gone now, and the number that worked a few steps earlier no
    // longer stands for anything.
    EXPECT_EQ(system_rules::RegisterWindowClass(system_, &byAtom, &lastError_), 0);
    EXPECT_EQ(lastError_, system_rules::kErrorInvalidHandle);
}

// CreateFileA's refusals, in Windows' order: the name, the parameters, then what is on the disk.
TEST(KernelRules, OpeningAFileForReadingIsRefusedAsWindowsRefusesIt) {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal. Each run gets a new folder, and runs side by side do not meet.
    char pattern[] = "/tmp/kelvo-rules-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/file.bin";
    // The stream is a temporary and closes at the end of the statement, so the byte is on the disk
    // before the first row opens the file.
    std::ofstream(file) << "x";
    // Rows with two faults fix the order of the checks. No name with disposition 0 reports the
    // path, so the name comes first; a missing file with disposition 0 reports the parameter, so
    // the disk comes last.
    const struct {
        const char* name;
        const char* path;  // null stays null; otherwise relative to the folder, "" stays empty
        DWORD access;
        DWORD disposition;
        DWORD error;
    } rows[] = {
        {"a file", "file.bin", GENERIC_READ, OPEN_EXISTING, system_rules::kErrorSuccess},
        {"a file, with its data right only", "file.bin", FILE_GENERIC_READ, OPEN_EXISTING,
         system_rules::kErrorSuccess},
        {"no name", nullptr, GENERIC_READ, OPEN_EXISTING, system_rules::kErrorPathNotFound},
        {"an empty name", "", GENERIC_READ, OPEN_EXISTING, system_rules::kErrorPathNotFound},
        {"no name, a bad disposition", nullptr, GENERIC_READ, 0,
         system_rules::kErrorPathNotFound},
        {"a missing file, a bad disposition", "missing.bin", GENERIC_READ, 0,
         system_rules::kErrorInvalidParameter},
        {"for writing", "file.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
         system_rules::kErrorInvalidParameter},
        {"a missing file", "missing.bin", GENERIC_READ, OPEN_EXISTING,
         system_rules::kErrorFileNotFound},
        {"a missing folder", "missing/file.bin", GENERIC_READ, OPEN_EXISTING,
         system_rules::kErrorPathNotFound},
        {"a path through a file", "file.bin/file.bin", GENERIC_READ, OPEN_EXISTING,
         system_rules::kErrorPathNotFound},
        {"a folder", ".", GENERIC_READ, OPEN_EXISTING, system_rules::kErrorAccessDenied},
    };
    for (const auto& row : rows) {
        // Null and "" must reach the rule as they are; with the folder in front, "" would become
        // the folder itself and be refused for another reason. The string is a local of the loop
        // body because name may point into it during the call.
        const std::string path =
            row.path == nullptr || row.path[0] == '\0' ? "" : folder + "/" + row.path;
        const char* name = row.path == nullptr ? nullptr : path.c_str();
        EXPECT_EQ(system_rules::OpenForReadingError(name, row.access, row.disposition), row.error)
            << row.name;
    }
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(file.c_str());
    rmdir(folder.c_str());
}

// FormatMessageA's texts: from the system only, into a buffer that holds the text and its
// terminator (a smaller one is left as it was), or into a block LocalFree takes back.
TEST(KernelRules, SystemTextsNeedRoomForTheirTerminatorAndBlocksGoBackOnce) {
    const DWORD fromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // 17 characters and the line end make 19, so a buffer of 20 is the smallest that also holds
    // the terminator. The first two rows sit on either side of that limit.
    const std::string text = "Access is denied.\r\n";
    const struct {
        const char* name;
        DWORD flags;
        DWORD size;
        DWORD length;  // 0: refused
        DWORD error;
    } rows[] = {
        {"room for the terminator", fromSystem, 20, 19, 42},
        {"no room for the terminator", fromSystem, 19, 0,
         system_rules::kErrorInsufficientBuffer},
        {"not from the system", FORMAT_MESSAGE_IGNORE_INSERTS, 64, 0,
         system_rules::kErrorInvalidParameter},
    };
    system_rules::LocalMemory memory;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        char buffer[64];
        // The filling makes writes visible: after a refusal the first character must still be '~'.
        // On success 20 characters are compared, so that the terminator behind the 19 of text is
        // checked too.
        std::memset(buffer, '~', sizeof(buffer));
        DWORD lastError = 42;
        EXPECT_EQ(system_rules::FormatSystemMessage(memory, row.flags, 5, buffer, row.size,
                                                    &lastError),
                  row.length);
        EXPECT_EQ(lastError, row.error);
        EXPECT_EQ(std::string(buffer, row.length == 0 ? 1 : 20),
                  row.length == 0 ? std::string("~") : text + '\0');
    }
    // The blocks are kept for texts the system allocates. Writing into the caller's own buffer
    // must not leave one.
    EXPECT_TRUE(memory.blocks.empty());

    DWORD lastError = 42;
    char* block = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is really the address of a pointer
    // that receives the block, hence the cast of &block. The size is then a minimum, so 0 is
    // accepted here although it would be no room at all for a caller's buffer.
    ASSERT_EQ(system_rules::FormatSystemMessage(memory, fromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                                5, reinterpret_cast<LPSTR>(&block), 0, &lastError),
              19u);
    EXPECT_EQ(std::string(block), text);
    // LocalFree answers null for success and hands its argument back for failure. Freeing null
    // counts as success and leaves the last error alone.
    EXPECT_EQ(system_rules::FreeLocal(memory, nullptr, &lastError), nullptr);
    EXPECT_EQ(lastError, 42u);
    EXPECT_EQ(system_rules::FreeLocal(memory, block, &lastError), nullptr);
    EXPECT_EQ(lastError, 42u);
    // Once freed it is no block of the system's any more.
    EXPECT_EQ(system_rules::FreeLocal(memory, block, &lastError), block);
    // By now block is just an address without memory behind it, so the refusal has to come from
    // comparing it with the known blocks, not from reading it.
    EXPECT_EQ(lastError, system_rules::kErrorInvalidHandle);
}

// The one library: its names in any case, with or without ".dll"; its exports only while it is
// loaded. The driver is asked only for a name, with a context current.
TEST(KernelRules, TheOpenGlLibraryIsFoundByNameAndServesWhileLoaded) {
    // The refused names are near misses: an extension cut short, a base name cut short and another
    // library. They show that the whole name is compared and not its beginning.
    const struct {
        const char* name;
        bool found;
    } names[] = {{"Opengl32.dll", true}, {"OPENGL32", true}, {"opengl32.DLL", true},
                 {"opengl32.dl", false}, {"opengl3", false}, {"glu32.dll", false},
                 {nullptr, false}};
    system_rules::OpenGlLibrary library;
    for (const auto& row : names) {
        DWORD lastError = 42;
        const HMODULE module = system_rules::LoadOpenGlLibrary(library, row.name, &lastError);
        EXPECT_EQ(module != nullptr, row.found) << (row.name == nullptr ? "null" : row.name);
        EXPECT_EQ(lastError, row.found ? 42u : system_rules::kErrorModNotFound);
    }
    // Three of the seven names were found and each of them added a reference; the four failures
    // added none.
    ASSERT_EQ(library.references, 3);

    DWORD lastError = 42;
    // The fourth reference, which is why exactly four calls free the library below and the fifth
    // is refused.
    const HMODULE module = system_rules::LoadOpenGlLibrary(library, "opengl32", &lastError);
    // The library is loaded but has no such export, which is "procedure not found". After the last
    // free the same lookup fails with an invalid handle instead, even for glEnable, which exists.
    EXPECT_EQ(system_rules::OpenGlLibraryProcAddress(library, module, "glNoSuchFunction",
                                                     &lastError),
              nullptr);
    EXPECT_EQ(lastError, system_rules::kErrorProcNotFound);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(system_rules::FreeOpenGlLibrary(library, module, &lastError));
    }
    lastError = 42;
    EXPECT_FALSE(system_rules::FreeOpenGlLibrary(library, module, &lastError));
    EXPECT_EQ(lastError, system_rules::kErrorInvalidHandle);
    lastError = 42;
    EXPECT_EQ(system_rules::OpenGlLibraryProcAddress(library, module, "glEnable", &lastError),
              nullptr);
    EXPECT_EQ(lastError, system_rules::kErrorInvalidHandle);

    // Static, so that the lambda can count without capturing anything; a lambda without captures
    // also converts to a plain function pointer.
    static int asked = 0;
    const auto driver = [](const char*) {
        ++asked;
        // Whatever the name, the answer is glEnable. If a lookup of "glUseProgram" gives this
        // address, it can only have come from the driver.
        return system_rules::Export(&glEnable);
    };
    const HGLRC current = reinterpret_cast<HGLRC>(static_cast<uintptr_t>(0x40010));
    EXPECT_EQ(system_rules::DriverProcAddress("glUseProgram", nullptr, driver), nullptr);
    EXPECT_EQ(system_rules::DriverProcAddress(nullptr, current, driver), nullptr);
    // With no context, or no name, the lookup ends before the driver is asked; a null result alone
    // would not show that.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(system_rules::DriverProcAddress("glUseProgram", current, driver),
              system_rules::Export(&glEnable));
    EXPECT_EQ(asked, 1);
}

// Through the double: PeekMessageA keeps to the window it is given.
class RulesThroughTheDoubleTest : public kelvo_test::KelvoTest {};

TEST_F(RulesThroughTheDoubleTest, PeekMessageKeepsToItsWindow) {
    const WNDCLASSEXA windowClass = ClassNamed("Rules Class", kelvo_test::TestInstance());
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND windows[3];
    for (HWND& window : windows) {
        window = CreateWindowExA(0, "Rules Class", "t", 0, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                 nullptr, nullptr, kelvo_test::TestInstance(), nullptr);
        ASSERT_NE(window, nullptr);
    }
    // Destroyed before anything is posted, so this handle stands for a window that is gone while
    // the other two still have messages waiting.
    ASSERT_TRUE(DestroyWindow(windows[2]));
    fake::PostTestMessage(windows[0], WM_KEYDOWN, 'A', 0);
    fake::PostTestMessage(windows[1], WM_KEYUP, 'B', 0);
    MSG msg;
    // The message for windows[1] was posted second, so it has to be found behind the one for
    // windows[0], which stays where it is.
    ASSERT_TRUE(PeekMessageA(&msg, windows[1], 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, windows[1]);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
    // The queue is not empty here: the key-down for windows[0] is waiting, but a peek for
    // windows[1] must not see it.
    EXPECT_FALSE(PeekMessageA(&msg, windows[1], 0, 0, PM_REMOVE));
    SetLastError(42);
    EXPECT_FALSE(PeekMessageA(&msg, windows[2], 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), fake::kErrorInvalidWindowHandle);
    // The message left is the key-down for windows[0]; neither the peek that found nothing nor the
    // refused one has removed it.
    EXPECT_EQ(fake::PendingMessages().size(), 1u);
}

}  // namespace
