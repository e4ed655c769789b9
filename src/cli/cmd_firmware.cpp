// `firmware`: the Communicator's firmware transfer with progress on standard error, a summary at
// the end, and a message saying what state the tubes are in when the transfer stops early.

#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/communicator.h"
#include "app/firmware_file.h"
#include "base/numbers.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "cli/session.h"
#include "cli/text.h"
#include "line/cable.h"
#include "protocol/dmx.h"

namespace orven {

namespace {

// Carries one firmware transfer from the command's options to its exit status. Target, port, delay
// and file are all read and checked first, then comes the question for all tubes, and only then
// does a session open the port, send Enter Bootloader if asked, pause, and stream the image. The
// interrupt handler and the command share one Stop, which the handler sets and the command
// consults after connecting and whenever a send or the pause ends early. An interrupted run is
// worded by interrupted_state() from the bytes counted so far, other failures go back as errors,
// and the view shows progress and the summary.
constexpr int DEFAULT_BOOTLOADER_DELAY_MS = static_cast<int>(Communicator::BOOTLOADER_DELAY.count());
constexpr int MAX_BOOTLOADER_DELAY_MS = static_cast<int>(Communicator::MAX_BOOTLOADER_DELAY.count());

// The whole range is accepted, 0 included, which means no pause at all after Enter Bootloader.
CompanionResult<int> parse_delay(std::string_view text) {
    if (const auto value = parse_whole_number(text, 0, MAX_BOOTLOADER_DELAY_MS)) return *value;
    return bad_input("invalid --bootloader-delay " + quote_arg(text) + ": expected 0.." +
                     std::to_string(MAX_BOOTLOADER_DELAY_MS) + " milliseconds");
}

std::string target_text(int target) {
    return target == ALL_TUBES ? std::string("all tubes") : "the tube at address " + std::to_string(target);
}

// Sleeps, unless woken by an interrupt.
class Stop {
public:
    // Called from the interrupt watch while the command may be waiting in pause(). The flag is
    // never cleared, so one request stops every later pause too.
    void request() {
        {
            // The flag changes under the mutex so that a pause between testing it and falling
            // asleep can't miss the wake-up.
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        // Notified after the lock is released, so the woken thread doesn't have to wait for it
        // again.
        wake_.notify_all();
    }
    bool requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    // False when an interrupt cut the pause short.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        // With a predicate, wait_for() returns the predicate's last value: true if a stop was
        // requested, false if the time ran out, hence the negation. A request made before the
        // pause ends it at once, even one of 0 ms, and a spurious wake-up goes back to waiting.
        return !wake_.wait_for(lock, duration, [this] { return requested_; });
    }

private:
    // Mutable because requested() is const and still has to lock.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
};

// The command that sends the firmware again (or leaves the bootloader) on the same port to the
// same tubes: followed as written, it aims where the interrupted transfer did.
std::string again(const std::string& port, int target, const std::string& command) {
    // The target is spelled out even when it is all tubes: address 12 gives "-t 12", ALL_TUBES
    // gives "-t all".
    return "orven-dmx -p " + shell_word(port) + " -t " + (target == ALL_TUBES ? std::string("all") : std::to_string(target)) +
           " " + command;
}

// What an interrupted transfer leaves behind, and how to go on.
std::string interrupted_state(bool anything_sent, std::uintmax_t sent, std::uintmax_t size, const std::string& file,
                              const std::string& port, int target) {
    if (!anything_sent) return "firmware transfer interrupted before anything was sent: the tubes are unchanged";
    const std::string send_again = again(port, target, "firmware " + shell_word(file));
    // Leaving the bootloader is offered only here, before any firmware data went out. Once part of
    // the image is sent, the message below offers sending it again and nothing else.
    if (sent == 0) {
        return "firmware transfer interrupted before any firmware data was sent: the tubes are in their bootloader; "
               "send the firmware again with " + send_again + ", or leave the bootloader with " +
               again(port, target, "exit-bootloader");
    }
    return "firmware transfer interrupted after " + std::to_string(sent) + " of " + std::to_string(size) +
           " bytes: the tubes are in their bootloader with incomplete firmware; send it again with " + send_again;
}

// The file, read once and checked before the question and before any frame (Enter Bootloader
// too): what is announced and sent is what was checked. Anything wrong with it is bad input.
CompanionResult<std::vector<std::uint8_t>> read_checked(const std::string& file) {
    // Both messages below end in "nothing was sent", which holds because run_firmware() calls this
    // before it opens the session. Keep that order if the steps are rearranged.
    FirmwareImage read = read_firmware_file(path_from_utf8(file));
    if (read) return std::move(read).value();
    if (read.kind() == FirmwareFileError::not_found) {
        return bad_input("firmware file not found: " + quote_arg(file) + "; nothing was sent");
    }
    return bad_input("cannot use firmware file " + quote_arg(file) + ": " + read.words() + "; nothing was sent");
}

CompanionResult<int> run_firmware(Context& ctx) {
    const auto target_read = ctx.target();
    if (!target_read) return target_read.error();
    const int target = *target_read;
    const auto port = ctx.port();
    if (!port) return port.error();
    // Dereferenced without a check because FILE is declared as a required argument, and the
    // command line parser reports a missing one as an error.
    const std::string file = *ctx.argument(0);
    const bool enter = ctx.flag("enter-bootloader");
    int delay_ms = DEFAULT_BOOTLOADER_DELAY_MS;
    if (const auto delay = ctx.option("bootloader-delay")) {
        // A delay without --enter-bootloader is refused, since the pause it sets would never
        // happen.
        if (!enter) return bad_input("--bootloader-delay applies only with --enter-bootloader");
        const auto parsed = parse_delay(*delay);
        if (!parsed) return parsed.error();
        delay_ms = *parsed;
    }

    const auto read = read_checked(file);
    if (!read) return read.error();
    // Only a reference: the bytes belong to `read`, which has to live until the transfer is over.
    const std::vector<std::uint8_t>& image = *read;
    const std::uintmax_t size = image.size();

    // A single address is sent to without a question. The question comes before the session
    // exists, so an error from it ends the command with the port still unopened.
    if (target == ALL_TUBES) {
        const auto asked = ctx.confirm("firmware", "firmware sends " + quote_arg(file) + " (" + std::to_string(size) +
                                                       " bytes) to every tube on the line.");
        if (!asked) return asked.error();
    }

    Session session(ctx);
    ConsoleView& view = session.view();
    Stop stop;
    // Destroyed before the session it stops.
    std::optional<InterruptWatch> watch;
    if (ctx.env.catch_interrupts) {
        watch.emplace([&](int) {
            // Set before the cable is released: the released send then fails, and the command must
            // already find the request there to report an interrupt and not a failed transfer.
            stop.request();
            session.comm().cable().exit();  // releases a waiting send at once
        });
    }
    const auto interrupted = [&](bool anything_sent) {
        view.end_progress();
        view.say(error_line(interrupted_state(anything_sent, view.wire().bytes, size, file, session.port(), target)));
        // The shell's convention for a run ended by a signal: SIGINT is 2, so the status is 130.
        // The message has already been said, so the status goes back as a value and not as an
        // error.
        return 128 + (watch ? watch->signal() : 0);
    };

    if (const auto connected = session.connect(*port); !connected) return connected.error();
    if (stop.requested()) return interrupted(false);
    // Started before Enter Bootloader, so the time in the summary includes the pause: with a pause
    // of 2000 ms it is two seconds longer than the streaming itself.
    const auto started = std::chrono::steady_clock::now();
    if (enter) {
        if (const auto sent = session.event(events::ENTER_BOOTLOADER, {target}); !sent) {
            // A send cut short by the interrupt may have reached the tubes, so it counts as
            // something sent.
            if (stop.requested()) return interrupted(true);
            return sent.error();
        }
        if (!stop.pause(std::chrono::milliseconds(delay_ms))) return interrupted(true);
    }
    if (!ctx.quiet()) {
        // With --verbose every chunk has its line: the progress is told in plain lines then too.
        const bool bar = ctx.env.err_is_terminal && !ctx.verbose();
        if (!bar) {
            view.say("firmware: sending " + std::to_string(size) + " bytes from " + printable(file, QUOTE_LIMIT) +
                     " to " + target_text(target) + '\n');
        }
        view.start_progress(bar);
    }
    const bool ok = session.comm().send_firmware(target, image).ok();
    // Progress ends before either outcome is worded, so that the message doesn't land in the
    // middle of a bar.
    view.end_progress();
    const ConsoleView::Wire wire = view.wire();
    if (!ok) {
        // Asked first, because an interrupt makes the send fail as well. A transfer that finished
        // in spite of a late interrupt is reported as done.
        if (stop.requested()) return interrupted(true);
        std::string why = view.fw_failure();
        // The view's own account of the failure is preferred; this general one stands in when it
        // has none.
        if (why.empty()) why = session.not_sent() + "; the tubes stay in their bootloader and need the update again";
        return run_failed("firmware transfer failed after " + std::to_string(wire.bytes) + " of " +
                          std::to_string(size) + " bytes: " + why);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Short, so that it fits a narrow terminal too.
    if (!ctx.quiet()) {
        view.say("firmware: done: " + std::to_string(wire.bytes) + " bytes, " + std::to_string(wire.frames) +
                 " frames, " + format_duration(seconds) + '\n');
    }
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
    // The port, target and yes options named here are the ones run_firmware() depends on.
    c.uses = USES_PORT | USES_TARGET | USES_YES;
    c.examples = {
        {"-y firmware tube.bin --enter-bootloader", "Every tube enters its bootloader and is updated, no question"},
        {"-t 12 firmware tube.bin", "The tube at address 12, already in its bootloader, is updated"},
    };
    c.run = run_firmware;
    commands.push_back(std::move(c));
}

}  // namespace orven
