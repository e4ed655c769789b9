// The settings file's file-system work on Windows: wide-character file calls (paths are UTF-16),
// the symbolic link's reparse point for where a link leads, and the user's profile folder
// (USERPROFILE) as the home.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/file_handle_win.h"
#include "base/system_text.h"
#include "base/utf16.h"
#include "base/words.h"
#include "services/settings_files.h"

namespace orven::settings_files {

namespace fs = std::filesystem;

namespace {

Failure<FileError> system_failure(FileError kind, DWORD code) { return fail(kind, windows_error_text(code)); }

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The head of a symbolic link's reparse data, as FSCTL_GET_REPARSE_POINT gives it (the driver
// kit's REPARSE_DATA_BUFFER for a symbolic link); the two names follow in the path buffer.
struct SymbolicLinkReparse {
    ULONG tag;
    USHORT data_length;
    USHORT reserved;
    USHORT substitute_offset;  // in bytes, from the path buffer
    USHORT substitute_length;
    USHORT print_offset;
    USHORT print_length;
    ULONG flags;
};
constexpr std::size_t MAX_REPARSE_DATA = 16 * 1024;

}  // namespace

Result<FileContents, FileError> read_file(const fs::path& path, std::size_t max_bytes) {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        const DWORD code = ::GetLastError();
        return system_failure(is_missing(code) ? FileError::missing : FileError::cannot_read, code);
    }
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(FileError::cannot_read, tr("it is a folder"));
    // Shared for reading, writing and deleting: an editor holding the file open does not make it
    // unreadable here.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        return system_failure(is_missing(code) ? FileError::missing : FileError::cannot_read, code);
    }
    // A device or a pipe by that name (say "NUL") is no settings file.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return fail(FileError::cannot_read, tr("it is not a regular file"));
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && static_cast<std::uintmax_t>(size.QuadPart) > max_bytes)
        return fail(FileError::too_large, fill(tr_n("{} byte", "{} bytes", static_cast<std::uint64_t>(size.QuadPart)),
                                               {std::to_string(size.QuadPart)}));
    FileContents contents;
    std::array<char, 8192> buffer{};
    for (;;) {
        // Never more than one byte past the limit, however much the file has grown.
        const DWORD want = static_cast<DWORD>(std::min(buffer.size(), max_bytes + 1 - contents.bytes.size()));
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), want, &got, nullptr))
            return system_failure(FileError::cannot_read, ::GetLastError());
        if (got == 0) break;
        contents.bytes.append(buffer.data(), got);
        if (contents.bytes.size() > max_bytes)
            return fail(FileError::too_large,
                        fill(tr_n("more than {} byte", "more than {} bytes", max_bytes), {std::to_string(max_bytes)}));
    }
    return contents;
}

bool is_link(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    // Only a symbolic link: other reparse points (a file kept in the cloud, a deduplicated one)
    // are the file itself.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

Result<fs::path, FileError> link_target(const fs::path& link) {
    // The link itself, not the file it leads to (which need not exist).
    FileHandle file(::CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        return system_failure(is_missing(code) ? FileError::missing : FileError::cannot_read, code);
    }
    std::vector<unsigned char> data(MAX_REPARSE_DATA);
    DWORD got = 0;
    if (!::DeviceIoControl(file.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &got, nullptr)) {
        const DWORD code = ::GetLastError();
        return system_failure(code == ERROR_NOT_A_REPARSE_POINT ? FileError::missing : FileError::cannot_read, code);
    }
    SymbolicLinkReparse head{};
    if (got < sizeof head) return fail(FileError::cannot_read, tr("the link's data is cut short"));
    std::memcpy(&head, data.data(), sizeof head);
    if (head.tag != IO_REPARSE_TAG_SYMLINK) return fail(FileError::missing, tr("it is no symbolic link"));
    auto name = [&](USHORT offset, USHORT length) {
        std::wstring text;
        if (sizeof head + offset + length > got) return text;
        text.resize(length / sizeof(wchar_t));
        std::memcpy(text.data(), data.data() + sizeof head + offset, text.size() * sizeof(wchar_t));
        return text;
    };
    // The name for people ("C:\dir\file", or relative) where the link has one; else the system's
    // ("\??\C:\dir\file").
    std::wstring target = name(head.print_offset, head.print_length);
    if (target.empty()) {
        target = name(head.substitute_offset, head.substitute_length);
        if (target.rfind(L"\\??\\", 0) == 0) target.erase(0, 4);
    }
    if (target.empty()) return fail(FileError::cannot_read, tr("the link names no file"));
    return fs::path(target);
}

bool folder_writable(const fs::path& folder) {
    // The read-only attribute means nothing on a folder; what the folder's permissions allow
    // shows when a file is made in it.
    const DWORD attributes = ::GetFileAttributesW(folder.empty() ? L"." : folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

fs::path home_folder() {
    if (const wchar_t* profile = ::_wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0')
        return fs::path(profile);
    wchar_t* known = nullptr;
    fs::path home;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &known)) && known != nullptr)
        home = fs::path(known);
    ::CoTaskMemFree(known);
    return home;
}

std::string path_text(const fs::path& path) { return narrow(path.native()); }

}  // namespace orven::settings_files
