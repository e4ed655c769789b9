#pragma once
// UTF-8 <-> UTF-16, for the systems whose own text is UTF-16 (Windows: file names, the registry,
// the console, HTTP). Portable, so the conversions are tested everywhere.

#include <string>
#include <string_view>

namespace orven {

// Each byte that starts no well-formed UTF-8 sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Each unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

#ifdef _WIN32
// The same for the system's wide strings (UTF-16 there).
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
#endif

}  // namespace orven
