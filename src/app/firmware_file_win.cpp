// Reading a firmware file on Windows: one handle (shared, so that an editor holding the file does
// not make it unreadable), checked before and after the read: its type, size and last write time.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "app/firmware_file.h"
#include "app/firmware_file_reasons.h"
#include "base/file_handle_win.h"
#include "base/system_text.h"
#include "base/words.h"

namespace orven {

namespace {

namespace reasons = firmware_file_reasons;

// Reads are done in slices of this size.
constexpr DWORD READ_SLICE = 64 * 1024;

Failure<FirmwareFileError> unreadable(DWORD code) {
    return reasons::unreadable(windows_error_text(code));
}

bool same_state(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime &&
           a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime;
}

}  // namespace

FirmwareImage read_firmware_file(const std::filesystem::path& path, const FirmwareReadHook& after_each_read) {
    if (path.empty()) return reasons::none_given();

    // BACKUP_SEMANTICS opens a folder too, so that it can be told apart from a file that cannot be
    // opened. A pipe name without a waiting server fails at once instead of waiting.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN,
                                  nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return reasons::missing();
        return unreadable(code);
    }

    // Everything below looks at what was opened, not at the path (which may have been swapped).
    switch (::GetFileType(file.get())) {
        case FILE_TYPE_DISK: break;
        case FILE_TYPE_PIPE: return reasons::not_a_file(tr("a named pipe"));
        case FILE_TYPE_CHAR: return reasons::not_a_file(tr("a device"));
        default: return reasons::not_a_file(tr("not an ordinary file"));
    }
    BY_HANDLE_FILE_INFORMATION before{};
    if (!::GetFileInformationByHandle(file.get(), &before)) return unreadable(::GetLastError());
    if (before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return reasons::not_a_file(tr("a folder"));
    const std::uint64_t size = (static_cast<std::uint64_t>(before.nFileSizeHigh) << 32) | before.nFileSizeLow;
    if (size > FIRMWARE_SIZE_LIMIT) return reasons::too_large(std::to_string(size));

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(READ_SLICE, bytes.size() - done));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, want, &got, nullptr)) return unreadable(::GetLastError());
        if (got == 0) return reasons::changed();  // shorter than when it was opened
        done += got;
        if (after_each_read) after_each_read(done);
    }
    // Nothing may follow: a file that grew is not the file whose size is announced.
    std::uint8_t extra[64];
    DWORD more = 0;
    if (!::ReadFile(file.get(), extra, sizeof extra, &more, nullptr)) return unreadable(::GetLastError());
    if (more > 0) return reasons::changed();

    BY_HANDLE_FILE_INFORMATION after{};
    if (!::GetFileInformationByHandle(file.get(), &after)) return unreadable(::GetLastError());
    if (!same_state(before, after)) return reasons::changed();

    return bytes;
}

}  // namespace orven
