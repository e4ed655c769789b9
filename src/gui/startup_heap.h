#pragma once
// Start-up: the heap the window is built in is made ready on a helper thread.
//
// Building and first drawing the window take some 5 MiB of heap in small pieces, and every new
// page of it costs the GUI thread a page fault: about 1300 of them at start. Where faults are
// dear, as in virtual machines that keep page tables in software, they are the largest single
// part of the window's own start-up (some 18 ms of about 135 on the development machine). So,
// for the start only, the heap is grown once by STARTUP_HEAP, that stretch is offered to
// transparent huge pages (where the system has them in "madvise" mode, Debian's default) and a
// helper thread has the kernel fill it (MADV_POPULATE_WRITE: pages are put in, contents are never
// touched) while the toolkit starts.
// The window is then built with few faults, and any wait for a huge page falls on the helper.
// finish() (once the window is shown) gives the allocator glibc's growth and trimming settings
// back, so the part of the stretch left unused returns to the system at the next trim; glibc's
// mmap threshold stays at its starting value from then on (it stops adapting once set).
//
// Only with glibc on Linux; elsewhere, or with another allocator in front (the sanitizers), or on
// a kernel before 5.14, nothing happens or the faults are simply taken as before.

#include <cstddef>
#include <thread>

namespace orven {

class StartupHeap {
public:
    StartupHeap();
    // finish().
    ~StartupHeap();
    StartupHeap(const StartupHeap&) = delete;
    StartupHeap& operator=(const StartupHeap&) = delete;

    // Waits for the helper and gives the allocator its default settings back; once.
    void finish();

    // Bytes of heap the helper was given to fill (0 when nothing was done).
    std::size_t prepared() const { return prepared_; }

private:
    bool tuned_ = false;
    std::size_t prepared_ = 0;
    std::thread helper_;
};

}  // namespace orven
