/*
 * Converts text between UTF-8 and UTF-16 by calling the Win32 converter twice, first without a
 * buffer to learn the length, then to fill a string of exactly that size. Empty input returns
 * early, because the converters treat a zero length as an error. system_text() passes the system's
 * UTF-16 message through narrow(), so its callers get UTF-8, and never an empty string.
 */
#pragma once
// UTF-8 <-> UTF-16 and the system's error texts, for the Windows files of the line layer.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace orven::win {

inline std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // When the sizing call fails, the chars are widened one by one, so non-empty input still gives
    // non-empty text.
    if (size <= 0) return std::wstring(text.begin(), text.end());
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The system's text for an error code, without the full stop and line break it ends with.
inline std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? narrow(std::wstring_view(buffer, length)) : std::string();
    // FormatMessageW allocated this buffer, so it has to go back through LocalFree; `text` already
    // holds its own copy.
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

}  // namespace orven::win
