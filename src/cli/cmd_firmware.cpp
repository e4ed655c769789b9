// `firmware`: the Communicator's firmware transfer with progress on standard error, a summary at
// the end, and a message saying what state the tubes are in when the transfer stops early.

#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/session.h"
#include "cli/platform.h"
#include "cli/text.h"
#include "app/firmware_file.h"
#include "line/cable.h"
#include "protocol/dmx.h"

namespace orven {

namespace {

constexpr int DEFAULT_BOOTLOADER_DELAY_MS = 2000;
constexpr int MAX_BOOTLOADER_DELAY_MS = 600000;

int parse_delay(std::string_view text) {
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > MAX_BOOTLOADER_DELAY_MS) {
        throw BadInput("invalid --bootloader-delay " + quote_arg(text) + ": expected 0.." +
                       std::to_string(MAX_BOOTLOADER_DELAY_MS) + " milliseconds");
    }
    return value;
}

std::string target_text(int target) {
    return target == ALL_TUBES ? std::string("all tubes") : "the tube at address " + std::to_string(target);
}

std::uintmax_t frames_for(std::uintmax_t size) { return 1 + (size + FW_CHUNK_SIZE - 1) / FW_CHUNK_SIZE; }

// Sleeps, unless woken by an interrupt.
class Stop {
public:
    void request() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        wake_.notify_all();
    }
    bool requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    // False when an interrupt cut the pause short.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, duration, [this] { return requested_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
};

// What an interrupted transfer leaves behind.
std::string interrupted_state(bool anything_sent, std::uintmax_t sent, std::uintmax_t size, const std::string& file) {
    if (!anything_sent) return "firmware transfer interrupted before anything was sent: the tubes are unchanged";
    if (sent == 0) {
        return "firmware transfer interrupted before any firmware data was sent: the tubes are in their bootloader; "
               "send the firmware again, or leave the bootloader with orven-dmx exit-bootloader";
    }
    return "firmware transfer interrupted after " + std::to_string(sent) + " of " + std::to_string(size) +
           " bytes: the tubes are in their bootloader with incomplete firmware; send it again with orven-dmx "
           "firmware " +
           printable(file, QUOTE_LIMIT);
}

int run_firmware(Context& ctx) {
    const int target = ctx.target();
    const auto port = ctx.port();
    const std::string file = *ctx.argument(0);
    const bool enter = ctx.flag("enter-bootloader");
    int delay_ms = DEFAULT_BOOTLOADER_DELAY_MS;
    if (const auto delay = ctx.option("bootloader-delay")) {
        if (!enter) throw BadInput("--bootloader-delay applies only with --enter-bootloader");
        delay_ms = parse_delay(*delay);
    }

    const std::filesystem::path path = path_from_utf8(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw BadInput("firmware file not found: " + quote_arg(file));
    if (!std::ifstream(path, std::ios::binary)) throw BadInput("cannot read firmware file " + quote_arg(file));
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw BadInput("cannot read firmware file " + quote_arg(file) + ": " + ec.message());

    if (target == ALL_TUBES) {
        ctx.confirm("firmware", "firmware sends " + quote_arg(file) + " (" + std::to_string(size) +
                                    " bytes) to every tube on the line.");
    }

    Session session(ctx.env);
    Stop stop;
    // Destroyed before the session it stops.
    std::optional<InterruptWatch> watch;
    if (ctx.env.catch_interrupts) {
        watch.emplace([&](int) {
            stop.request();
            session.comm().cable().exit();  // releases a waiting send at once
        });
    }
    const auto interrupted = [&](bool anything_sent, std::uintmax_t sent) {
        ctx.err << error_line(interrupted_state(anything_sent, sent, size, file)) << std::flush;
        return 128 + (watch ? watch->signal() : 0);
    };

    session.connect(port);
    if (stop.requested()) return interrupted(false, 0);
    const auto started = std::chrono::steady_clock::now();
    if (enter) {
        try {
            session.event(events::ENTER_BOOTLOADER, {target});
        } catch (const RunFailure&) {
            if (stop.requested()) return interrupted(true, 0);
            throw;
        }
        if (!stop.pause(std::chrono::milliseconds(delay_ms))) return interrupted(true, 0);
    }
    if (!ctx.env.err_is_terminal) {
        ctx.err << "firmware: sending " << size << " bytes from " << printable(file) << " to " << target_text(target)
                << '\n'
                << std::flush;
    }
    session.view().start_progress(ctx.err, ctx.env.err_is_terminal, ctx.env.err_columns, size);
    const bool ok = session.comm().update_firmware(target, path);
    const std::uintmax_t sent = session.view().end_progress();
    if (!ok) {
        if (stop.requested()) return interrupted(true, sent);
        std::string why = session.view().fw_failure();
        if (why.empty()) why = session.not_sent() + "; the tubes stay in their bootloader and need the update again";
        throw RunFailure("firmware transfer failed after " + std::to_string(sent) + " of " + std::to_string(size) +
                         " bytes: " + why);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Short, so that it fits a narrow terminal too.
    ctx.err << "firmware: done: " << size << " bytes, " << frames_for(size) + (enter ? 1 : 0) << " frames, "
            << format_duration(seconds) << '\n'
            << std::flush;
    return EXIT_OK;
}

}  // namespace

void add_firmware_commands(std::vector<Command>& commands) {
    Command c;
    c.syntax.name = "firmware";
    c.syntax.arguments = {{"FILE", "Firmware file, sent unchanged"}};
    c.syntax.options = {
        {"enter-bootloader", 0, "", "Send Enter Bootloader first, then pause"},
        {"bootloader-delay", 0, "MS", "Pause after Enter Bootloader in milliseconds (default 2000)"},
    };
    c.summary = "Stream a firmware file to tubes in their bootloader";
    c.description =
        "Streams FILE unchanged, in 64-byte chunks, to the target tubes, which must be in their bootloader "
        "(--enter-bootloader puts them there first). Progress goes to standard error: a bar on a terminal, a line "
        "at every tenth otherwise, and a summary at the end. Aimed at all tubes (the default target), it asks "
        "first; --yes skips the question. Ctrl+C stops the transfer and says what state the tubes are left in.";
    c.uses = USES_PORT | USES_TARGET | USES_YES;
    c.examples = {
        {"-y firmware tube.bin --enter-bootloader", "Every tube enters its bootloader and is updated, no question"},
        {"-t 12 firmware tube.bin", "The tube at address 12, already in its bootloader, is updated"},
    };
    c.run = run_firmware;
    commands.push_back(std::move(c));
}

}  // namespace orven
