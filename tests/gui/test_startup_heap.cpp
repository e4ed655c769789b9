// The window program's start-up heap: grown once, handed to a helper to fill, and given back to
// the allocator's defaults afterwards. The faults this saves only show in the benchmark; what can
// break silently is that nothing is prepared at all (glibc or the kernel changed under us), or
// that the raised trimming threshold stays and the process keeps every freed MiB for good.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__GLIBC__) && defined(__linux__)
#include <unistd.h>
#endif

#include "gui/startup_heap.h"

using namespace orven;

namespace {

#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

constexpr std::size_t MIB = 1024 * 1024;

std::uintptr_t program_break() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

TEST(StartupHeap, PreparesAStretchOfHeapAndGivesItBackWhenFinished) {
    // (Finished by hand, as the program does once the window is shown, and again when destroyed.)
    StartupHeap heap;
    EXPECT_GE(heap.prepared(), 4 * MIB);
    const std::uintptr_t grown = program_break();
    heap.finish();

    // With the defaults back, 4 MiB freed at the top of the heap goes back to the system.
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(std::malloc(64 * 1024));
    const std::uintptr_t peak = program_break();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    EXPECT_LT(program_break(), peak);
    EXPECT_LE(program_break(), grown);
}

#else

TEST(StartupHeap, PreparesAStretchOfHeapAndGivesItBackWhenFinished) {
    GTEST_SKIP() << "no glibc heap here (another system, or a sanitizer's allocator in front)";
}

#endif

}  // namespace
