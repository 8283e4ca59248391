// Reading a shader source file through the Win32 file calls: the block and its terminator, the
// failure texts of every step, what each failure leaves for the caller, and the files too large
// for a 32-bit block. Real files in a temporary folder stand behind the double's file calls.
#include "graphics/shader_source.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "tests/host/fixture.h"

namespace {

using kelvo_test::KelvoTest;

// A sentinel that none of the expected sizes equals, so a size still holding it proves the
// function never stored one.
const uint32_t kUntouched = 0xDEADBEEF;
// 19 bytes, so a whole read gives a 20-byte block. The CR LF pairs would expose a text-mode
// conversion.
const std::string kSource = "void main()\r\n{\r\n}\r\n";

class ShaderSourceTest : public KelvoTest {
public:
    // Public, like the two writers below, because the prepare lambdas in the failure table are not
    // members and reach the fixture through a const reference.
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        const std::string path = PathOf(name);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps them exactly as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A file of the given size that takes no disk space.
    std::string WriteSparseFile(const std::string& name, uintmax_t size) const {
        const std::string path = WriteFile(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    }

protected:
    // The base fixture is set up first and torn down last. Every test gets its own folder, so
    // tests can reuse names such as shader.glsl without meeting each other's files.
    void SetUp() override {
        KelvoTest::SetUp();
        // mkdtemp replaces the six X characters in place, so it needs a writable string that ends
        // with them, and the same string then holds the real path.
        std::string pattern = ::testing::TempDir() + "kelvo-shader-source-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        KelvoTest::TearDown();
    }

private:
    std::string folder_;
};

struct ReadableFile {
    const char* name;
    // A std::string rather than a C string, so that a NUL inside the file counts as content.
    std::string bytes;
};

class ShaderSourceReadTest : public ShaderSourceTest,
                         public ::testing::WithParamInterface<ReadableFile> {};

TEST_P(ShaderSourceReadTest, IsReadWholeWithANulAfterItsLastByte) {
    const std::string& bytes = GetParam().bytes;
    const std::string path = WriteFile("shader.glsl", bytes);
    char* block = nullptr;
    uint32_t size = kUntouched;
    std::string text = "untouched";

    ASSERT_TRUE(ReadShaderSourceFile(path.c_str(), &block, &size, &text));

    ASSERT_NE(block, nullptr);
    // The size counts the terminator: an empty file gives 1, and the 19-byte one gives 20.
    EXPECT_EQ(size, bytes.size() + 1);
    // Building the string from pointer and size compares every byte, where a C string comparison
    // would stop at the embedded NUL.
    EXPECT_EQ(std::string(block, size), bytes + '\0');
    std::free(block);
    EXPECT_EQ(text, "untouched");
    // Readers may share the file, writers may not; one read asks for the whole block.
    EXPECT_EQ(fake::FindCall("CreateFileA")->Text(),
              "CreateFileA(\"" + path + "\", 1179785, 1, null, 3, 128, null)");
    ASSERT_EQ(fake::CountCalls("ReadFile"), 1);
    // The request is one byte longer than the file, so an empty file still asks for 1 byte. That
    // spare byte is how growth after sizing can show up in the count read.
    EXPECT_EQ(fake::FindCall("ReadFile")->args[2], std::to_string(bytes.size() + 1));
    EXPECT_EQ(fake::FindCall("ReadFile")->args[4], "null");
    EXPECT_EQ(fake::OpenFileHandles(), 0);
    EXPECT_TRUE(fake::DebugOutput().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShaderSourceReadTest,
    ::testing::Values(ReadableFile{"Empty", ""},
                      ReadableFile{"CrLfAndAnEmbeddedNul",
                                   std::string("void main()\r\n{\r\n\0}\r\n", 19)}),
    [](const ::testing::TestParamInfo<ReadableFile>& param) { return param.param.name; });

// The step whose failure gives the text; later steps show what the caller is left with.
enum class Step { Open, Size, Allocate, Read, Close };

struct ReadFailure {
    const char* name;
    // Runs inside the test body, after SetUp, so the folder exists and the scripted failures apply
    // to that test.
    std::function<std::string(const ShaderSourceTest&)> prepare;  // gives the path to read
    // Compared with >= in the test, so the enumerators of Step must stay in the order in which the
    // steps run.
    Step failsAt;
    const char* text;
    bool closeFails = false;
    // The folder name is random, so a text ending in the path can't be written out in the table
    // and is completed in the test.
    bool endsWithThePath = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadFailure. Without it a failing row would be printed as raw bytes.
void PrintTo(const ReadFailure& row, std::ostream* out) {
    *out << row.name;
}

class ShaderSourceFailureTest : public ShaderSourceTest,
                        public ::testing::WithParamInterface<std::tuple<ReadFailure, bool>> {};

TEST_P(ShaderSourceFailureTest, GivesItsTextAndLeavesOnlyWhatTheCallerMustFree) {
    const ReadFailure& row = std::get<0>(GetParam());
    const bool wantsText = std::get<1>(GetParam());
    const std::string path = row.prepare(*this);
    char stale = 'x';
    // Starts as a non-null pointer to a local, so finding null afterwards proves that the function
    // cleared it.
    char* block = &stale;
    uint32_t size = kUntouched;
    std::string text = "old text";

    EXPECT_FALSE(ReadShaderSourceFile(path.c_str(), &block, &size, wantsText ? &text : nullptr));

    if (wantsText) {
        EXPECT_EQ(text, row.text + (row.endsWithThePath ? path : ""));
    } else {
        EXPECT_EQ(text, "old text");
        // With no text wanted, the system message isn't even looked up.
        EXPECT_EQ(fake::CountCalls("FormatMessageA"), 0);
    }
    // The block size is stored once the size is known and fits.
    if (row.failsAt >= Step::Allocate) {
        EXPECT_EQ(size, std::filesystem::file_size(path) + 1);
    } else {
        EXPECT_EQ(size, kUntouched);
    }
    // A failed close comes after the read, so it too expects one ReadFile call.
    EXPECT_EQ(fake::CountCalls("ReadFile"), row.failsAt >= Step::Read ? 1 : 0);
    if (row.failsAt == Step::Close) {
        // The read was good, so the whole file is there for the caller to free.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(block, size), kSource + '\0');
        std::free(block);
    } else {
        EXPECT_EQ(block, nullptr);
    }
    // Once the open succeeds, every path closes the handle exactly once, and a failed close isn't
    // retried.
    EXPECT_EQ(fake::CountCalls("CloseHandle"), row.failsAt == Step::Open ? 0 : 1);
    if (!row.closeFails) {
        EXPECT_EQ(fake::OpenFileHandles(), 0);
    }
    EXPECT_TRUE(fake::DebugOutput().empty());
}

const ReadFailure kReadFailures[] = {
    {"MissingFile",
     [](const ShaderSourceTest& test) { return test.PathOf("missing.glsl"); },
     Step::Open,
     "Windows failed to open the shader file: The system cannot find the file specified.\r\n"},
    {"OpenForWritingElsewhere",
     [](const ShaderSourceTest& test) {
         const std::string path = test.WriteFile("shader.glsl", kSource);
         // This holder shares both reading and writing, so the clash comes from the reader's side,
         // which refuses to share with a writer.
         fake::HoldFileOpen(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
         return path;
     },
     Step::Open,
     "Windows failed to open the shader file: The process cannot access the file because it is "
     "being used by another process.\r\n"},
    {"SizeUnknown",
     [](const ShaderSourceTest& test) {
         fake::ScriptCall("GetFileSizeEx", 1, fake::Fails(FALSE, fake::kErrorAccessDenied));
         return test.WriteFile("shader.glsl", kSource);
     },
     Step::Size, "Windows failed to get the size of shader: Access is denied.\r\n"},
    {"BlockSizeWouldWrapToZero",
     [](const ShaderSourceTest& test) { return test.WriteSparseFile("huge.glsl", 0xFFFFFFFFu); },
     Step::Size, "The shader file is too large to read: 4294967295 bytes"},
    {"SizeBeyond32Bits",
     [](const ShaderSourceTest& test) {
         // The low 32 bits of this size are just 5, so a check on a truncated size would take it
         // for a tiny file.
         return test.WriteSparseFile("huge.glsl", 0x100000005u);
     },
     Step::Size, "The shader file is too large to read: 4294967301 bytes"},
    {"LargestBlockCannotBeAllocated",
     // The largest size that fits passes the size check and meets a heap that cannot give it.
     [](const ShaderSourceTest& test) {
         fake::FailAllocationsFrom(size_t{1} << 30);
         // 4294967294 bytes plus the terminator is 4294967295, the largest uint32_t. One byte
         // more, as in BlockSizeWouldWrapToZero, would make the block size 0.
         return test.WriteSparseFile("huge.glsl", 0xFFFFFFFEu);
     },
     Step::Allocate, "Failed to allocate 4294967295 bytes to read in the shader program ", false,
     true},
    {"ReadFails",
     [](const ShaderSourceTest& test) {
         fake::ScriptCall("ReadFile", 1, fake::Fails(FALSE, fake::kErrorNotEnoughMemory));
         return test.WriteFile("shader.glsl", kSource);
     },
     Step::Read,
     "Windows failed to read the contents of shader: Not enough memory resources are available "
     "to process this command.\r\n"},
    {"ShortRead",
     [](const ShaderSourceTest& test) {
         // ReadFile succeeds here but delivers at most 4 of the 19 bytes, so the text is the
         // function's own and not a system message.
         fake::SetReadFileLimit(4);
         return test.WriteFile("shader.glsl", kSource);
     },
     Step::Read,
     "Windows failed to read the contents of shader: the file changed while it was read"},
    {"GrewAfterSizing",
     // Its size says 0 bytes, and a read gives more.
     [](const ShaderSourceTest&) { return std::string("/proc/version"); },
     Step::Read,
     "Windows failed to read the contents of shader: the file changed while it was read"},
    {"CloseFailsAfterAGoodRead",
     [](const ShaderSourceTest& test) {
         fake::ScriptCall("CloseHandle", 1, fake::Fails(FALSE, fake::kErrorInvalidHandle));
         return test.WriteFile("shader.glsl", kSource);
     },
     Step::Close, "Windows failed to close the shader file handle: The handle is invalid.\r\n",
     true},
    {"CloseFailsAfterAFailedRead",
     [](const ShaderSourceTest& test) {
         fake::ScriptCall("ReadFile", 1, fake::Fails(FALSE, fake::kErrorNotEnoughMemory));
         // Both steps fail, and the text expected is that of the read: the later close failure
         // must not replace it.
         fake::ScriptCall("CloseHandle", 1, fake::Fails(FALSE, fake::kErrorInvalidHandle));
         return test.WriteFile("shader.glsl", kSource);
     },
     Step::Read,
     "Windows failed to read the contents of shader: Not enough memory resources are available "
     "to process this command.\r\n",
     true},
};

INSTANTIATE_TEST_SUITE_P(
    Failures, ShaderSourceFailureTest,
    ::testing::Combine(::testing::ValuesIn(kReadFailures), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ReadFailure, bool>>& param) {
        // Each row runs twice, for example as MissingFile and MissingFileWithoutText. The suffix
        // keeps the names unique, which GoogleTest requires.
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "" : "WithoutText");
    });

}  // namespace
