// Reading a data file whole: the bytes, or the few words that say why not, and no descriptor
// left open on any path.
#include "graphics/file_bytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testdouble/fake.h"

namespace {

int OpenDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (readdir(folder) != nullptr) {
        ++count;
    }
    closedir(folder);
    return count;
}

class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        char pattern[] = "/tmp/kelvo-file-bytes-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ + "/bytes", std::ios::binary) << std::string("a\0\r\n\x1a z", 7);
        std::ofstream(folder_ + "/empty", std::ios::binary);
    }
    void TearDown() override {
        fake::Reset();
        std::remove((folder_ + "/bytes").c_str());
        std::remove((folder_ + "/empty").c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_;
};

TEST_F(FileBytesTest, GivesTheBytesOrSaysWhyNotAndClosesTheFile) {
    const struct {
        std::string path;
        bool read;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {folder_ + "/bytes", true, std::string("a\0\r\n\x1a z", 7), ""},
        {folder_ + "/empty", true, "", ""},
        {folder_, false, "", "is not a file"},
        {folder_ + "/missing", false, "", "could not be opened"},
        // Regular files that cannot be sized (the seek to the end fails) or that hold fewer
        // bytes than their size says.
        {"/proc/self/status", false, "", "could not be read"},
        {"/sys/devices/system/cpu/online", false, "", "could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int before = OpenDescriptors();
        std::vector<unsigned char> bytes;
        std::string problem;
        EXPECT_EQ(ReadWholeFile(c.path.c_str(), bytes, &problem), c.read);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(OpenDescriptors(), before);
        // Without a text wanted, the same answer.
        EXPECT_EQ(ReadWholeFile(c.path.c_str(), bytes, nullptr), c.read);
        // Nothing but what open gave is closed (Microsoft's C runtime ends the program there).
        EXPECT_EQ(fake::StrayCloses(), 0);
    }
}

// What the C runtime may do underneath: hand over fewer bytes than asked, or fail.
TEST_F(FileBytesTest, AssemblesShortReadsAndRefusesFailedCalls) {
    const struct {
        const char* what;
        const char* file;
        size_t readLimit;
        const char* failing;  // the call that fails, or ""
        int failingCall;
        bool read;
        std::string bytes;
    } cases[] = {
        {"reads of one byte", "bytes", 1, "", 0, true, std::string("a\0\r\n\x1a z", 7)},
        {"reads of three bytes", "bytes", 3, "", 0, true, std::string("a\0\r\n\x1a z", 7)},
        {"a failing read", "bytes", 0, "read", 1, false, ""},
        {"a read failing after a short one", "bytes", 2, "read", 2, false, ""},
        {"a failing seek to the end", "bytes", 0, "lseek64", 1, false, ""},
        // Once the seek back fails, the file would otherwise read from its end: as empty.
        {"a failing seek back", "empty", 0, "lseek64", 2, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        fake::LimitReadsTo(c.readLimit);
        fake::FailCrtCall(c.failing, c.failingCall, EIO);
        const int before = OpenDescriptors();
        std::vector<unsigned char> bytes;
        std::string problem;
        EXPECT_EQ(ReadWholeFile((folder_ + "/" + c.file).c_str(), bytes, &problem), c.read);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
        EXPECT_EQ(problem, c.read ? "" : "could not be read");
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_EQ(fake::StrayCloses(), 0);
    }
}

// A Windows GUI program starts without standard input, so its first file may get descriptor 0.
TEST_F(FileBytesTest, ReadsAndClosesAFileOpenedAsDescriptorZero) {
    const int input = dup(0);
    ASSERT_GE(input, 0);
    close(0);
    const int strayBefore = fake::StrayCloses();  // the test's own close of 0 is one
    std::vector<unsigned char> bytes;
    std::string problem;
    const bool read = ReadWholeFile((folder_ + "/bytes").c_str(), bytes, &problem);
    const int strayCloses = fake::StrayCloses() - strayBefore;
    // Descriptor 0 is free again only if the file was closed.
    const int next = open("/dev/null", O_RDONLY);
    dup2(input, 0);
    close(input);
    if (next != 0) {
        close(next);
    }
    EXPECT_TRUE(read) << problem;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("a\0\r\n\x1a z", 7));
    EXPECT_EQ(next, 0);
    EXPECT_EQ(strayCloses, 0);
}

}  // namespace
