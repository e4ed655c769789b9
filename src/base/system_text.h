#pragma once
// The system's own words for an error code, as one line of UTF-8.

#include <string>

namespace orven {

// POSIX: strerror's text for an errno value. Windows: FormatMessage's text for a GetLastError()
// code (or an errno value with `errno_value`), without the full stop and line break it ends with.
// Never empty: an unknown code is named by its number.
std::string system_text(int errno_value);
#ifdef _WIN32
std::string windows_error_text(unsigned long code);
#endif

}  // namespace orven
