#include "cli/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>  // first: shellapi.h needs it

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "base/system_text.h"
#include "base/utf16.h"
#include "cli/text.h"

namespace orven {

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

// How many bytes at the end of `text` are the start of a UTF-8 sequence whose rest is still to
// come (0 when the text ends on a whole character).
std::size_t cut_sequence(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(text[n - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

void prepare_standard_streams() {
    for (int fd : {STDIN_FD, STDOUT_FD, STDERR_FD}) ::_setmode(fd, _O_BINARY);
    // Standard error unbuffered as before (std::cerr is unitbuf), but written like standard output.
    static FdOutputBuffer err_buffer(STDERR_FD);
    std::cerr.rdbuf(&err_buffer);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void keep_running_on_broken_pipe() {}

void end_as_signalled(int) {}

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

int terminal_columns(int fd, int fallback) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle_of(fd), &info)) return fallback;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : fallback;
}

int terminal_rows(int fd, int fallback) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle_of(fd), &info)) return fallback;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return rows > 0 ? rows : fallback;
}

// ---- standard streams -----------------------------------------------------------------------

std::string stream_error_text(int code) { return windows_error_text(static_cast<DWORD>(code)); }

int FdOutputBuffer::write_text(std::string& text) {
    const auto last_error = [] {
        const DWORD error = ::GetLastError();
        return static_cast<int>(error == 0 ? ERROR_WRITE_FAULT : error);
    };
    const HANDLE handle = handle_of(fd_);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return ERROR_INVALID_HANDLE;
    if (is_console(handle)) {
        // Whole characters only; the start of a cut one waits for its rest.
        const std::size_t cut = cut_sequence(text);
        const std::wstring wide = widen(std::string_view(text).substr(0, text.size() - cut));
        text.erase(0, text.size() - cut);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) {
                return last_error();
            }
            done += written;
        }
        return 0;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(text.size() - done);
        if (!::WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return last_error();
        done += written;
    }
    text.clear();
    return 0;
}

FdInputBuffer::~FdInputBuffer() {
    if (owned_) ::_close(fd_);
}

FdInputBuffer::int_type FdInputBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error_ != 0) return traits_type::eof();
    const HANDLE handle = handle_of(fd_);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return traits_type::eof();  // no input at all
    DWORD n = 0;
    if (!::ReadFile(handle, buffer_.data(), static_cast<DWORD>(buffer_.size()), &n, nullptr)) {
        const DWORD error = ::GetLastError();
        // The writer of a pipe went away: the end of the input, as on POSIX.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return traits_type::eof();
        error_ = static_cast<int>(error);
        return traits_type::eof();
    }
    if (n == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
}

namespace {

std::string cannot_decode(const std::string& path, const std::string& what) {
    return "cannot decode " + quote_arg(path) + ": it is " + what +
           "; decode reads a capture file, a pipe, or standard input (-)";
}

}  // namespace

CompanionResult<std::unique_ptr<FdInputBuffer>> open_capture(const std::string& path) {
    const auto cannot_read = [&](DWORD error) {
        return bad_input("cannot read " + quote_arg(path) + ": " + windows_error_text(error));
    };
    const std::wstring wide = widen(path);
    // A device name (COM5, NUL, CON, \\.\COM12) is refused before anything is opened: opening a
    // serial port has effects of its own. Named pipes (\\.\pipe\...) are fine.
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length + 1);
        length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    const auto starts_with = [&](std::wstring_view prefix) {
        return full.size() >= prefix.size() && ::_wcsnicmp(full.c_str(), prefix.data(), prefix.size()) == 0;
    };
    const bool pipe = starts_with(L"\\\\.\\pipe\\");
    if (!pipe && (starts_with(L"\\\\.\\") || starts_with(L"\\\\?\\GLOBALROOT"))) {
        return bad_input(cannot_decode(path, "a device"));
    }
    if (!pipe) {
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return cannot_read(::GetLastError());
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return bad_input(cannot_decode(path, "a folder"));
    }
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return cannot_read(::GetLastError());
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        ::CloseHandle(handle);
        return bad_input(cannot_decode(path, type == FILE_TYPE_CHAR ? "a device" : "not a file"));
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return cannot_read(ERROR_TOO_MANY_OPEN_FILES);
    }
    return std::make_unique<FdInputBuffer>(fd, true);
}

// ---- interrupts -----------------------------------------------------------------------------

namespace {

// Shared with the console's control handler (which Windows runs on a thread of its own): only a
// lock-free atomic and an event.
std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
HANDLE wake_event = nullptr;

BOOL WINAPI on_console_control(DWORD type) {
    int signal = 0;
    switch (type) {
        case CTRL_C_EVENT: signal = SIGINT; break;
        case CTRL_BREAK_EVENT: signal = SIGBREAK; break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: signal = SIGTERM; break;
        default: return FALSE;
    }
    int none = 0;
    // The second one: the user means it; the next handler (the default) ends the process.
    if (!caught_signal.compare_exchange_strong(none, signal)) return FALSE;
    ::SetEvent(wake_event);
    return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
    wake_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (wake_event == nullptr) return;  // the console's Ctrl+C acts as usual
    caught_signal = 0;
    ::SetConsoleCtrlHandler(on_console_control, TRUE);
    watcher_ = std::thread([this] { watch(); });
}

InterruptWatch::~InterruptWatch() {
    if (!watcher_.joinable()) return;
    ::SetConsoleCtrlHandler(on_console_control, FALSE);
    ::SetEvent(wake_event);  // with no signal caught the watcher just ends
    watcher_.join();
    ::CloseHandle(wake_event);
    wake_event = nullptr;
}

int InterruptWatch::signal() const { return caught_signal.load(); }

void InterruptWatch::watch() {
    ::WaitForSingleObject(wake_event, INFINITE);
    const int signal = caught_signal.load();
    if (signal != 0) on_signal_(signal);
}

}  // namespace orven
