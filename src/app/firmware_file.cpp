// The portable part of reading a firmware file: the result, the check before a transfer, and the
// words for each failure. Reading itself is the system's: firmware_file_posix.cpp,
// firmware_file_win.cpp.

#include "app/firmware_file.h"

#include <utility>

#include "app/firmware_file_reasons.h"
#include "base/text.h"
#include "base/words.h"

namespace orven {

namespace firmware_file_reasons {

Failure<FirmwareFileError> none_given() { return fail(FirmwareFileError::not_found, tr("no file was given")); }

Failure<FirmwareFileError> missing() { return fail(FirmwareFileError::not_found, tr("it does not exist")); }

Failure<FirmwareFileError> not_a_file(const std::string& what) {
    return fail(FirmwareFileError::not_a_regular_file, fill(tr("it is {}, not a firmware file"), {what}));
}

Failure<FirmwareFileError> too_large(const std::string& size) {
    return fail(FirmwareFileError::too_large, fill(tr("it is too large ({} bytes); a firmware image has at most {} bytes"),
                                                   {size, std::to_string(FIRMWARE_SIZE_LIMIT)}));
}

Failure<FirmwareFileError> unreadable(const std::string& reason) {
    return fail(FirmwareFileError::unreadable, fill(tr("it could not be read: {}"), {reason}));
}

Failure<FirmwareFileError> changed() {
    return fail(FirmwareFileError::changed_while_read,
                tr("it changed while it was read (its content does not match its size)"));
}

}  // namespace firmware_file_reasons

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

FirmwareFileCheck check_firmware_file(const std::filesystem::path& path) {
    const FirmwareImage image = read_firmware_file(path);
    if (!image) return image.error();
    return std::uintmax_t{image.value().size()};
}

std::string firmware_file_sentence(const std::filesystem::path& path, const Failure<FirmwareFileError>& failure) {
    if (path.empty()) return tr("No firmware file was given.");
    // The file's name is what the user chose; the folder would only make the sentence long.
    const std::u8string utf8 = (path.has_filename() ? path.filename() : path).u8string();
    return fill(tr("The firmware file {} cannot be used: {}."), {quote(std::string(utf8.begin(), utf8.end())), failure.words});
}

}  // namespace orven
