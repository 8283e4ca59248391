// Every host test starts from a fresh process: the double's tables and the game's process-wide
// objects back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace kelvo_test {

class KelvoTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcess(); }
    void TearDown() override { fake::Reset(); }
};

}  // namespace kelvo_test
