#pragma once
// Why a firmware file cannot be used, in the words the user reads: shared by the systems' ways
// of reading the file (firmware_file_posix.cpp, firmware_file_win.cpp).

#include <string>

#include "app/firmware_file.h"

namespace orven::firmware_file_reasons {

Failure<FirmwareFileError> none_given();
Failure<FirmwareFileError> missing();
// `what` says what it is instead, e.g. "a folder".
Failure<FirmwareFileError> not_a_file(const std::string& what);
// `size` as the system gave it.
Failure<FirmwareFileError> too_large(const std::string& size);
// `reason`: the system's words, without a full stop.
Failure<FirmwareFileError> unreadable(const std::string& reason);
Failure<FirmwareFileError> changed();

}  // namespace orven::firmware_file_reasons
