// The heap allocations of the program's own code (the game, the platform side, the benchmark,
// and the C++ runtime's on their behalf), counted where the build routes them to a counter: the
// native Linux frame-rate program (bench/heap_count_linux.cpp). The system's libraries (the
// window system's, the OpenGL driver's) allocate on their own, uncounted.
#pragma once

#if defined(KELVO_COUNT_HEAP)
// Allocation calls so far.
long long CountedAllocations();
#else
// Not counted in this build.
inline long long CountedAllocations() {
    return -1;
}
#endif
