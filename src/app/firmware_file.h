#pragma once
// A firmware file as the transfer sends it: opened once, checked on the opened descriptor, read
// exactly at the size it had when opened, and refused when it is no ordinary file, larger than a
// firmware image can be, or changed while it was read.
//
// The window and the companion run check_firmware_file before they ask for confirmation or send
// anything; the transfer reads the file again through read_firmware_file before its size frame.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orven {

// The largest file taken as a firmware image: 1 MiB. Tube firmware is far smaller; a larger
// file is the wrong file.
inline constexpr std::uintmax_t FIRMWARE_SIZE_LIMIT = 1048576;

// Why a file cannot be sent as firmware. The failure's words say it without naming the file, for
// callers that quote the name their own way: "it does not exist", "it is a folder, not a
// firmware file", "it is too large (5368709120 bytes); a firmware image has at most 1048576
// bytes", "it could not be read: <the system's words>", "it changed while it was read (...)".
enum class FirmwareFileError {
    not_found,           // nothing at that path (or no path given)
    not_a_regular_file,  // a folder, a named pipe (FIFO), a device, a socket
    too_large,           // more than FIRMWARE_SIZE_LIMIT bytes
    unreadable,          // the system refused to open or read it
    changed_while_read,  // shorter or longer than when opened, or modified meanwhile
};

// The bytes of the file, or why it cannot be used.
using FirmwareImage = Result<std::vector<std::uint8_t>, FirmwareFileError>;
// The size the transfer would announce, or why the file cannot be sent.
using FirmwareFileCheck = Result<std::uintmax_t, FirmwareFileError>;

// Called after each read from the file with the number of bytes read so far (tests change the
// file there to show what a file that changes while it is read does).
using FirmwareReadHook = std::function<void(std::size_t bytes_read)>;

// Opens the file once (without blocking, so a named pipe cannot hang the open), checks the
// opened descriptor is a regular file of at most FIRMWARE_SIZE_LIMIT bytes, reads exactly the
// size it had when opened, and reports a file that changed while it was read.
FirmwareImage read_firmware_file(const std::filesystem::path& path, const FirmwareReadHook& after_each_read = {});

// The same checks, for asking before anything is sent.
FirmwareFileCheck check_firmware_file(const std::filesystem::path& path);

// One sentence naming the file (its name, short and printable) and saying why it cannot be used:
// "The firmware file 'fw.bin' cannot be used: it is a folder, not a firmware file."
std::string firmware_file_sentence(const std::filesystem::path& path, const Failure<FirmwareFileError>& failure);

// A path given as UTF-8 text (as the window and the command line pass it on). On Windows, where
// paths are UTF-16, the text is converted; a path made straight from a std::string would take
// each byte for a character there.
std::filesystem::path path_from_utf8(std::string_view text);
// A path as UTF-8 text (for messages and files the tool writes), the other way round.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace orven
