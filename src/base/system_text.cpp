/*
 * Turns a numeric system error code into one line of text: each entry point fetches the system's
 * message and hands it to tidy, which trims the end and falls back to the number when no words are
 * left.
 */
#include "base/system_text.h"

#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "base/utf16.h"
#endif

namespace orven {

namespace {

std::string tidy(std::string text, const char* unknown_prefix, unsigned long code) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // Tested after the stripping, so a message of nothing but blanks and full stops gets the
    // numbered text too.
    if (text.empty()) text = unknown_prefix + std::to_string(code);
    return text;
}

}  // namespace

std::string system_text(int errno_value) {
    return tidy(std::generic_category().message(errno_value), "error ", static_cast<unsigned long>(errno_value));
}

#ifdef _WIN32
std::string windows_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? narrow(std::wstring_view(buffer, length)) : std::string();
    // FormatMessageW allocated this buffer (ALLOCATE_BUFFER), so it is released here, after narrow
    // has copied the text out.
    if (buffer != nullptr) ::LocalFree(buffer);
    return tidy(std::move(text), "system error ", code);
}
#endif

}  // namespace orven
