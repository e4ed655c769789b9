#include "gui/startup_heap.h"

#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define ORVEN_STARTUP_HEAP 1
#endif

namespace orven {

#ifdef ORVEN_STARTUP_HEAP

namespace {

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;
// What building and first drawing the window take from the heap, with room to spare.
constexpr std::size_t STARTUP_HEAP = 8 * MIB;
// glibc's defaults (mallopt(3)).
constexpr int DEFAULT_TOP_PAD = 128 * 1024;
constexpr int DEFAULT_TRIM_THRESHOLD = 128 * 1024;
// Fills page tables without changing contents (Linux 5.14); older headers lack the name.
#ifdef MADV_POPULATE_WRITE
constexpr int POPULATE_WRITE = MADV_POPULATE_WRITE;
#else
constexpr int POPULATE_WRITE = 23;
#endif

char* program_break() { return static_cast<char*>(::sbrk(0)); }

}  // namespace

StartupHeap::StartupHeap() {
    // Keep what the heap grows to during the start, and grow it by the whole stretch at once.
    if (::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * STARTUP_HEAP)) == 0) return;
    tuned_ = true;
    if (::mallopt(M_TOP_PAD, static_cast<int>(STARTUP_HEAP)) == 0) return;

    // Blocks below the mmap threshold come from the heap: allocating them until the program
    // break moves makes it grow now (at the start of main, the first block or two already do);
    // freed at once, they leave the stretch free at its top.
    constexpr std::size_t MAX_BLOCKS = 256;
    char* const before = program_break();
    if (before == reinterpret_cast<char*>(-1)) return;  // no program break to grow
    std::vector<void*> blocks;
    blocks.reserve(MAX_BLOCKS);
    char* after = before;
    while (after == before && blocks.size() < MAX_BLOCKS) {
        void* block = std::malloc(64 * KIB);
        if (block == nullptr) break;
        blocks.push_back(block);
        after = program_break();
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    if (after <= before) return;  // not glibc's heap

    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(before) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(after) & ~(page - 1);
    if (end <= begin) return;
    void* const stretch = reinterpret_cast<void*>(begin);
    const std::size_t size = end - begin;
    // Refused where the kernel has no transparent huge pages: small pages then.
    ::madvise(stretch, size, MADV_HUGEPAGE);
    try {
        // Refused by kernels before 5.14: the faults are then taken as they come.
        helper_ = std::thread([stretch, size] { ::madvise(stretch, size, POPULATE_WRITE); });
        prepared_ = size;
    } catch (const std::system_error&) {
    }
}

void StartupHeap::finish() {
    if (helper_.joinable()) helper_.join();
    if (!tuned_) return;
    tuned_ = false;
    ::mallopt(M_TOP_PAD, DEFAULT_TOP_PAD);
    ::mallopt(M_TRIM_THRESHOLD, DEFAULT_TRIM_THRESHOLD);
}

#else

StartupHeap::StartupHeap() = default;
void StartupHeap::finish() {}

#endif

StartupHeap::~StartupHeap() { finish(); }

}  // namespace orven
