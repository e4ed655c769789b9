// The journal's files on Windows.
//
// Why two programs' lines never mix: the file is opened with FILE_APPEND_DATA and without
// FILE_WRITE_DATA, so every WriteFile writes at the end of the file whatever the handle's
// position, and each line is given to one WriteFile. NTFS moves the end and writes the bytes of
// one such WriteFile under the file's lock; not every file system a Windows program meets does
// (a network share; wine, which finds the end itself before it writes, so two handles appending
// at once can write over each other's line). So here the programs also take turns: each holds
// journal.lock alone while it appends (and while it rotates), which costs a few microseconds a
// line and makes the appends safe on any of them. A WriteFile to a local file comes back short
// only when the disk is full, and then nothing more of the line is written. Every handle shares
// reading, writing and deleting, so the programs, a reader and a rotation can have the files open
// at once.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <system_error>

#include "app/firmware_file.h"
#include "app/journal_files.h"
#include "base/file_handle_win.h"
#include "base/system_text.h"

namespace orven {

namespace fs = std::filesystem;

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Failure<JournalError> cannot(const std::string& what, const fs::path& path, DWORD error) {
    return fail(JournalError::cannot_write, what + " " + path_to_utf8(path) + ": " + windows_error_text(error));
}

// The lock on the lock file's first byte, held alone; released when the handle closes.
bool lock_alone(HANDLE file) {
    OVERLAPPED at{};
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

std::uint64_t size_of(HANDLE file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

}  // namespace

Result<fs::path, JournalError> journal_folder() {
    if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
        return fs::path(local) / L"orven";
    }
    wchar_t* known = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)) && known != nullptr) {
        folder = fs::path(known) / L"orven";
    }
    ::CoTaskMemFree(known);
    if (folder.empty()) {
        return fail(JournalError::no_folder, "no folder for the journal: LOCALAPPDATA is not set");
    }
    return folder;
}

JournalResult JournalFolder::append(const std::vector<std::string>& lines, std::size_t& written) {
    written = 0;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return cannot("cannot make the folder", folder_, static_cast<DWORD>(ec.value()));
    const fs::path lock_path = folder_ / std::string(JOURNAL_LOCK_FILE);
    const fs::path path = folder_ / std::string(JOURNAL_FILE);

    FileHandle lock_file(::CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!lock_file.valid()) return cannot("cannot write", lock_path, ::GetLastError());
    // Alone: the other programs wait for this append (and rotation) to end.
    if (!lock_alone(lock_file.get())) return cannot("cannot lock", lock_path, ::GetLastError());

    bool rotate = false;
    {
        FileHandle file(::CreateFileW(path.c_str(),
                                      FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, SHARE_ALL,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return cannot("cannot write", path, ::GetLastError());
        // A line cut short at the end (a power cut, a full disk) is ended first: the next line
        // starts on a line of its own.
        std::string pending;
        if (const std::uint64_t size = size_of(file.get()); size > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>((size - 1) & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
            char last = '\n';
            DWORD got = 0;
            if (::ReadFile(file.get(), &last, 1, &got, &at) && got == 1 && last != '\n') pending = "\n";
        }
        for (const std::string& line : lines) {
            const std::string text = pending + line;
            DWORD put = 0;
            if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
                return cannot("cannot write", path, ::GetLastError());
            }
            if (put != text.size()) {
                // The rest is never written after it: it could land after another program's line.
                return fail(JournalError::cannot_write, "cannot write " + path_to_utf8(path) + ": a line was cut short (" +
                                                            std::to_string(put) + " of " + std::to_string(text.size()) +
                                                            " bytes written; is the disk full?)");
            }
            pending.clear();
            ++written;
        }
        rotate = size_of(file.get()) >= rotate_bytes_;
    }
    if (!rotate) return {};

    // Still alone: nobody appended since the size was taken.
    const fs::path old_path = folder_ / std::string(JOURNAL_OLD_FILE);
    if (!::MoveFileExW(path.c_str(), old_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = ::GetLastError();
        // A reader has one of the files open: the rotation waits for the next lines.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return {};
        return cannot("cannot rotate", path, error);
    }
    return {};
}

}  // namespace orven
