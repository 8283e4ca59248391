// Every host test starts from a fresh process: the double's tables and the game's process-wide
// objects back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace kelvo_test {

// A window class of that name, procedure and module, with nothing else set.
inline WNDCLASSEXA TestWindowClass(const char* name, WNDPROC procedure,
                                   HINSTANCE module = TestInstance()) {
    WNDCLASSEXA windowClass;
    std::memset(&windowClass, 0, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = name;
    return windowClass;
}

class KelvoTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcess(); }
    void TearDown() override {
        // Closing what open did not give ends the program under Microsoft's C runtime.
        EXPECT_EQ(fake::StrayCloses(), 0) << "close() of a descriptor that open() did not give";
        fake::Reset();
    }
};

}  // namespace kelvo_test
