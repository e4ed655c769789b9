// The window program on Windows writes into the console it was started from.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "gui/console.h"

namespace orven {

namespace {

// Whether a standard handle leads somewhere already (redirected to a file or a pipe, or a
// console the program was given).
bool leads_somewhere(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
    const bool out = leads_somewhere(STD_OUTPUT_HANDLE);
    const bool err = leads_somewhere(STD_ERROR_HANDLE);
    if (out && err) return;
    // Started from Explorer or the Start menu there is no console to attach to: nothing is
    // shown, as for any window program.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out && std::freopen("CONOUT$", "w", stdout) != nullptr) std::cout.clear();
    if (!err && std::freopen("CONOUT$", "w", stderr) != nullptr) std::cerr.clear();
}

}  // namespace orven
