// The portable part of reading a firmware file: the result, the check before a transfer, and the
// words for each failure. Reading itself is the system's: firmware_file_posix.cpp,
// firmware_file_win.cpp.

#include "app/firmware_file.h"

#include <utility>

#include "app/firmware_file_reasons.h"

namespace orven {

namespace firmware_file_reasons {

namespace {

using Kind = FirmwareFileError::Kind;

// The path in quotes, as UTF-8 text. (Built by inserting rather than by concatenating: GCC 12
// at -O3 misreads the concatenation as an overlapping copy.)
std::string quoted(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    std::string text(utf8.begin(), utf8.end());
    text.insert(text.begin(), '"');
    text.push_back('"');
    return text;
}

}  // namespace

FirmwareFileResult none_given() {
    return FirmwareFileResult::failure(Kind::not_found, "No firmware file was given.", "no file was given");
}

FirmwareFileResult missing(const std::filesystem::path& path) {
    return FirmwareFileResult::failure(Kind::not_found, "The firmware file " + quoted(path) + " does not exist.",
                                       "it does not exist");
}

FirmwareFileResult not_a_file(const std::filesystem::path& path, const std::string& what) {
    return FirmwareFileResult::failure(Kind::not_a_regular_file, quoted(path) + " is " + what + ", not a firmware file.",
                                       "it is " + what + ", not a firmware file");
}

FirmwareFileResult too_large(const std::filesystem::path& path, const std::string& size) {
    return FirmwareFileResult::failure(Kind::too_large, "The firmware file " + quoted(path) + " is too large (" + size +
                                                            " bytes); a firmware image has at most " +
                                                            std::to_string(FIRMWARE_SIZE_LIMIT) + " bytes.",
                                       "it is too large (" + size + " bytes); a firmware image has at most " +
                                           std::to_string(FIRMWARE_SIZE_LIMIT) + " bytes");
}

FirmwareFileResult unreadable(const std::filesystem::path& path, const std::string& reason) {
    return FirmwareFileResult::failure(Kind::unreadable,
                                       "The firmware file " + quoted(path) + " could not be read: " + reason + ".",
                                       "it could not be read: " + reason);
}

FirmwareFileResult changed(const std::filesystem::path& path) {
    return FirmwareFileResult::failure(
        Kind::changed_while_read,
        "The firmware file " + quoted(path) +
            " changed while it was read (its content does not match its size). Choose it again once it is "
            "complete.",
        "it changed while it was read (its content does not match its size)");
}

}  // namespace firmware_file_reasons

FirmwareFileResult FirmwareFileResult::image(std::vector<std::uint8_t> bytes) {
    FirmwareFileResult r;
    r.ok_ = true;
    r.bytes_ = std::move(bytes);
    return r;
}

FirmwareFileResult FirmwareFileResult::failure(FirmwareFileError::Kind kind, std::string message,
                                               std::string reason) {
    FirmwareFileResult r;
    r.error_ = {kind, std::move(message), std::move(reason)};
    return r;
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

FirmwareFileCheck check_firmware_file(const std::filesystem::path& path) {
    FirmwareFileResult read = read_firmware_file(path);
    FirmwareFileCheck check;
    check.ok = read.ok();
    if (read.ok()) {
        check.size = read.bytes().size();
    } else {
        check.error = read.error();
    }
    return check;
}

}  // namespace orven
