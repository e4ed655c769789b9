#pragma once
// Why a firmware file cannot be used, in the words the user reads: shared by the systems' ways
// of reading the file (firmware_file_posix.cpp, firmware_file_win.cpp).

#include <filesystem>
#include <string>

#include "app/firmware_file.h"

namespace orven::firmware_file_reasons {

FirmwareFileResult none_given();
FirmwareFileResult missing(const std::filesystem::path& path);
// `what` says what it is instead, e.g. "a folder".
FirmwareFileResult not_a_file(const std::filesystem::path& path, const std::string& what);
// `size` as the system gave it.
FirmwareFileResult too_large(const std::filesystem::path& path, const std::string& size);
// `reason`: the system's words, without a full stop.
FirmwareFileResult unreadable(const std::filesystem::path& path, const std::string& reason);
FirmwareFileResult changed(const std::filesystem::path& path);

}  // namespace orven::firmware_file_reasons
