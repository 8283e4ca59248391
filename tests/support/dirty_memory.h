// Leaves the heap's free blocks dirty, so that a buffer the code under test should have
// terminated but did not shows it instead of reading a lucky zero.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvo_test {

// Many freed blocks of the size, full of 'x', for the allocator to hand out again: a block that
// should hold a NUL where nobody wrote one then shows it. (AddressSanitizer fills new blocks
// with its own non-zero byte anyway.)
inline void LeaveDirtyBlocks(size_t size) {
    std::vector<void*> blocks(64);
    for (void*& block : blocks) {
        block = std::malloc(size);
        std::memset(block, 'x', size);
    }
    for (void* block : blocks) {
        std::free(block);
    }
}

}  // namespace kelvo_test
