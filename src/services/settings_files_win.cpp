// The settings file's file-system work on Windows: wide-character file calls (paths are UTF-16),
// FlushFileBuffers before a file counts as written, MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH for the atomic replace, the symbolic link's reparse point for where a link leads,
// and the user's profile folder (USERPROFILE) as the home.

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

#include "base/system_text.h"
#include "base/utf16.h"
#include "services/settings_files.h"

namespace orven::settings_files {

namespace fs = std::filesystem;

namespace {

Failure<FileError> system_failure(FileError kind, DWORD code) { return fail(kind, windows_error_text(code)); }

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
bool is_taken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // False when closing failed (a write the system still held may have been lost).
    bool close() {
        if (!valid()) return true;
        const bool ok = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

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
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(FileError::cannot_read, "it is a folder");
    // Shared for reading, writing and deleting: an editor holding the file open does not make it
    // unreadable here.
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        return system_failure(is_missing(code) ? FileError::missing : FileError::cannot_read, code);
    }
    // A device or a pipe by that name (say "NUL") is no settings file.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return fail(FileError::cannot_read, "it is not a regular file");
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.get(), &size) && static_cast<std::uintmax_t>(size.QuadPart) > max_bytes)
        return fail(FileError::too_large, std::to_string(size.QuadPart) + " bytes");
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
            return fail(FileError::too_large, "more than " + std::to_string(max_bytes) + " bytes");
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
    Handle file(::CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
    if (got < sizeof head) return fail(FileError::cannot_read, "the link's data is cut short");
    std::memcpy(&head, data.data(), sizeof head);
    if (head.tag != IO_REPARSE_TAG_SYMLINK) return fail(FileError::missing, "it is no symbolic link");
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
    if (target.empty()) return fail(FileError::cannot_read, "the link names no file");
    return fs::path(target);
}

Result<void, FileError> make_file(const fs::path& path, std::string_view bytes, std::optional<Mode>, bool) {
    // The new file takes its folder's permissions, as every file in the profile does.
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD code = ::GetLastError();
        return system_failure(is_taken(code) ? FileError::exists : FileError::cannot_create, code);
    }
    DWORD code = ERROR_SUCCESS;
    while (!bytes.empty() && code == ERROR_SUCCESS) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0)
            code = ::GetLastError() != ERROR_SUCCESS ? ::GetLastError() : ERROR_WRITE_FAULT;
        else
            bytes.remove_prefix(written);
    }
    if (code == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) code = ::GetLastError();
    if (!file.close() && code == ERROR_SUCCESS) code = ::GetLastError();
    if (code != ERROR_SUCCESS) {
        ::DeleteFileW(path.c_str());
        return system_failure(FileError::cannot_write, code);
    }
    return {};
}

Result<void, FileError> replace_file(const fs::path& from, const fs::path& to) {
    // WRITE_THROUGH: the call returns once the rename is on disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return system_failure(FileError::cannot_replace, ::GetLastError());
    return {};
}

Result<void, FileError> rename_no_replace(const fs::path& from, const fs::path& to) {
    // Without REPLACE_EXISTING the move fails when `to` exists.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = ::GetLastError();
    return system_failure(is_taken(code) ? FileError::exists : FileError::cannot_create, code);
}

void remove_file(const fs::path& path) noexcept { ::DeleteFileW(path.c_str()); }

// Renames with WRITE_THROUGH and files flushed before they are closed are already on disk; a
// folder cannot be flushed by an ordinary user.
void sync_folder(const fs::path&) noexcept {}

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

std::string process_tag() { return std::to_string(::GetCurrentProcessId()); }

std::string path_text(const fs::path& path) { return narrow(path.native()); }

}  // namespace orven::settings_files
