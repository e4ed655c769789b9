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

namespace orven {

// The largest file taken as a firmware image: 1 MiB. Tube firmware is far smaller; a larger
// file is the wrong file.
inline constexpr std::uintmax_t FIRMWARE_SIZE_LIMIT = 1048576;

struct FirmwareFileError {
    enum class Kind {
        not_found,           // nothing at that path
        not_a_regular_file,  // a folder, a named pipe (FIFO), a device, a socket
        too_large,           // more than FIRMWARE_SIZE_LIMIT bytes
        unreadable,          // the system refused to open or read it (message has its reason)
        changed_while_read,  // shorter or longer than when opened, or modified meanwhile
    };
    Kind kind = Kind::unreadable;
    std::string message;  // one plain sentence naming the file, e.g. "... is a folder, not a firmware file."
    // The cause without the file's name, for a caller that quotes the name its own way (the
    // companion): "it does not exist", "it is a folder", "it has 5368709120 bytes; a firmware image
    // has at most 1048576", the system's reason, "it changed while it was read".
    std::string reason;
};

// The bytes of the file, or why it cannot be used.
class [[nodiscard]] FirmwareFileResult {
public:
    static FirmwareFileResult image(std::vector<std::uint8_t> bytes);
    static FirmwareFileResult failure(FirmwareFileError::Kind kind, std::string message, std::string reason = {});

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // The image (empty on failure).
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Why it failed (meaningful only when !ok()).
    const FirmwareFileError& error() const { return error_; }

private:
    bool ok_ = false;
    std::vector<std::uint8_t> bytes_;
    FirmwareFileError error_;
};

// Called after each read from the file with the number of bytes read so far (tests change the
// file there to show what a file that changes while it is read does).
using FirmwareReadHook = std::function<void(std::size_t bytes_read)>;

// Opens the file once (without blocking, so a named pipe cannot hang the open), checks the
// opened descriptor is a regular file of at most FIRMWARE_SIZE_LIMIT bytes, reads exactly the
// size it had when opened, and reports a file that changed while it was read.
[[nodiscard]] FirmwareFileResult read_firmware_file(const std::filesystem::path& path,
                                                    const FirmwareReadHook& after_each_read = {});

// The same checks, for asking before anything is sent: the size the transfer would announce, or
// why the file cannot be sent.
struct [[nodiscard]] FirmwareFileCheck {
    bool ok = false;
    std::uintmax_t size = 0;
    FirmwareFileError error;  // meaningful only when !ok
    explicit operator bool() const { return ok; }
};
[[nodiscard]] FirmwareFileCheck check_firmware_file(const std::filesystem::path& path);

// A path given as UTF-8 text (as the window and the command line pass it on). On Windows, where
// paths are UTF-16, the text is converted; a path made straight from a std::string would take
// each byte for a character there.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace orven
