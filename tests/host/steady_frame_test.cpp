// A steady frame allocates nothing: once start-up is done, the frames of the real loop make no
// heap allocation. The frame path runs hundreds of times a second for the whole run.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "app/win_main.h"
#include "tests/host/fixture.h"
#include "tests/host/scene_data.h"

// How allocations are seen. Under AddressSanitizer, whose allocator serves malloc and operator
// new alike, through its hooks. Without it (the optimised perf build) the replaceable global
// operator new counts: that sees every C++ allocation, though not a direct malloc call.
#if defined(__SANITIZE_ADDRESS__)
#define KELVO_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

namespace {

bool g_counting = false;
long g_allocations = 0;

void CountAllocation() {
    if (g_counting) {
        ++g_allocations;
    }
}

}  // namespace

#if defined(KELVO_COUNT_WITH_SANITIZER_HOOKS)

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void* pointer, size_t size),
    void (*freeHook)(const volatile void* pointer));

namespace {

void OnMalloc(const volatile void*, size_t) {
    CountAllocation();
}

void OnFree(const volatile void*) {}

// Hooks cannot be removed, so they are installed once and counting is switched instead.
bool InstallCounter() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}

}  // namespace

#else

void* operator new(std::size_t size) {
    CountAllocation();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

namespace {

bool InstallCounter() {
    return true;
}

}  // namespace

#endif

namespace {

using kelvo_test::KelvoTest;
using kelvo_test::TestInstance;

void StartCounting() {
    g_allocations = 0;
    g_counting = true;
}

long StopCounting() {
    g_counting = false;
    return g_allocations;
}

class SteadyFrameTest : public KelvoTest {
protected:
    void SetUp() override {
        KelvoTest::SetUp();
        ASSERT_TRUE(InstallCounter());
        ASSERT_TRUE(data_.Enter());
    }
    void TearDown() override {
        g_counting = false;
        KelvoTest::TearDown();
    }
    kelvo_test::SceneData data_;
};

TEST_F(SteadyFrameTest, AThousandFramesAfterStartUpAllocateNothing) {
    // A few frames with the double recording show that the count sees what happens in a frame;
    // then a thousand frames with recording off, the window closed by the player afterwards.
    struct Run {
        int recordedFrames = 10;
        int steadyFrames = 1000;
        long recordedAllocations = -1;
        long steadyAllocations = -1;
    } run;
    // The hook is copied at every PeekMessageA: capturing one pointer keeps the copy in place.
    Run* const probe = &run;
    fake::SetPeekHook([probe](int peek) {
        if (peek == 1) {
            StartCounting();
        } else if (peek == probe->recordedFrames + 1) {
            probe->recordedAllocations = StopCounting();
            fake::SetRecording(false);
            StartCounting();
        } else if (peek == probe->recordedFrames + probe->steadyFrames + 1) {
            probe->steadyAllocations = StopCounting();
            fake::SetRecording(true);
            fake::PostTestMessage(g_mainWindow, WM_CLOSE, 0, 0);
        }
    });
    // W held all along: the camera moves in every frame only if the key answers keep coming.
    fake::ScriptKeyState('W', {static_cast<SHORT>(0x8000)});

    ASSERT_EQ(WinMain(TestInstance(), nullptr, nullptr, SW_SHOWDEFAULT), 0);

    const int frames = run.recordedFrames + run.steadyFrames;
    EXPECT_EQ(fake::FramesSwapped(), frames);
    EXPECT_EQ(fake::CountCalls("SwapBuffers"), run.recordedFrames);
    EXPECT_GT(run.recordedAllocations, 0);
    EXPECT_EQ(run.steadyAllocations, 0);
    float cameraZ = 10.0f;
    for (int i = 0; i < frames; ++i) {
        cameraZ = cameraZ - 0.2f;
    }
    EXPECT_EQ(Camera::Get().position.z, cameraZ);
    EXPECT_EQ(fake::GlCallsWithoutContext(), 0);
    EXPECT_TRUE(fake::DebugOutput().empty());
}

}  // namespace
