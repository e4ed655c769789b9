#pragma once
// Standard output of the window program. On Windows the window is a GUI program, which gets no
// console of its own: started from one (cmd, PowerShell), it writes into that console, so that
// --help, --version and the shutdown lines show there. Elsewhere there is nothing to do.

namespace orven {

#ifdef _WIN32
// Sends standard output and standard error to the console of the process that started this one,
// unless they already lead somewhere (a file, a pipe). Call before anything is printed.
void attach_parent_console();
#else
inline void attach_parent_console() {}
#endif

}  // namespace orven
