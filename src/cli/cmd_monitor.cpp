// monitor: the line decoded live, from a virtual cable (--pty) or a capture as it is read.

#include <array>
#include <istream>
#include <optional>
#include <ostream>

#include "app/firmware_file.h"
#include "app/rig_file.h"
#include "app/values.h"
#include "cli/commands.h"
#include "cli/monitor.h"
#include "cli/platform.h"
#include "cli/text.h"

namespace orven {

namespace {

using Clock = Monitor::Clock;

// How long the virtual cable waits for bytes before the rig table gets a chance to redraw.
constexpr std::chrono::milliseconds IDLE_WAKE{100};

// --tubes: a list of addresses ("1,5,9"), or a rig file whose tubes are where its from column
// (else its address column) says.
CompanionResult<std::vector<TubeModel::Start>> tubes_of(std::string_view text) {
    // A text made of digits, commas, blanks, underscores and plus signs counts as a list, anything
    // else as a file name. A file called 15 is therefore taken as address 15; written as ./15 it
    // is read as a file. An empty text goes the file way.
    const bool list = !text.empty() && text.find_first_not_of("0123456789, _+") == std::string_view::npos;
    std::vector<TubeModel::Start> tubes;
    if (!list) {
        const RigFileResult rig = read_rig_file(path_from_utf8(text), std::string(text));
        if (!rig) return bad_input("monitor --tubes: " + rig.words());
        // The simulated tube starts at t.from, where it stands before the rig file's moves, so the
        // moves sent to the cable can then be followed.
        for (const RigTube& t : rig->tubes) tubes.push_back({t.from, t.label});
        return tubes;
    }
    // Indexed by the address itself, 1 to 512, so it needs 513 places and place 0 stays unused.
    std::vector<bool> seen(513);
    std::string_view rest = text;
    for (;;) {
        const auto comma = rest.find(',');
        // With no comma left, substr gets npos and takes the whole rest. "1,5,9" gives 1, 5 and 9
        // in three rounds; a trailing comma hands parse_address an empty piece.
        const auto address = as_input(parse_address(rest.substr(0, comma)));
        if (!address) return bad_input("monitor --tubes: " + address.words() + " in " + quote_arg(text));
        if (seen[static_cast<std::size_t>(*address)]) {
            return bad_input("monitor --tubes: address " + std::to_string(*address) + " twice in " + quote_arg(text) +
                             "; two tubes on one address cannot be told apart");
        }
        seen[static_cast<std::size_t>(*address)] = true;
        tubes.push_back({*address, {}});
        // The break has to come before remove_prefix, because npos + 1 wraps to 0 and the loop
        // would read the last address again.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (tubes.size() > MAX_TUBES) return bad_input("monitor --tubes: more than 512 tubes");
    return tubes;
}

Monitor::Options monitor_options(const Context& ctx) {
    Monitor::Options options;
    // json wins over rig here, but the order decides nothing for users: run_monitor refuses the
    // two together before this is called.
    options.view = ctx.flag("json") ? Monitor::View::json : ctx.flag("rig") ? Monitor::View::rig : Monitor::View::log;
    options.terminal = ctx.env.out_is_terminal;
    options.terminal_rows = ctx.env.out_rows;
    options.terminal_columns = ctx.env.out_columns;
    return options;
}

// The options with the simulated tubes, when --tubes names them.
CompanionResult<Monitor::Options> options_with_tubes(const Context& ctx) {
    Monitor::Options options = monitor_options(ctx);
    if (const auto text = ctx.option("tubes")) {
        auto tubes = tubes_of(*text);
        if (!tubes) return tubes.error();
        options.tubes = std::move(tubes).value();
    }
    return options;
}

// A capture as it is read: bytes are decoded as soon as they arrive.
CompanionResult<int> monitor_stream(Context& ctx, const Monitor::Options& options, std::istream& in,
                                    const std::string& source, const std::function<std::string()>& read_error) {
    Monitor monitor(ctx.out, options);
    std::array<char, 16384> chunk{};
    // peek() waits for the next bytes; readsome() then takes what has arrived.
    while (in.peek() != std::istream::traits_type::eof()) {
        const std::streamsize got = in.readsome(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (got <= 0) break;
        monitor.feed(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::size_t>(got)),
                     Clock::now());
        // Flushed after every chunk, so a script reading the output through a pipe gets each send
        // as it is decoded. A failed flush ends the monitor.
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    }
    // Bytes still held as an unfinished send are settled here, before the exit status asks
    // monitor.clean().
    monitor.finish(Clock::now());
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    // End of input and a failed read look alike to peek, so the source is asked which it was. A
    // read error outranks the decoding result, though what was decoded up to then has been
    // printed.
    if (read_error) {
        if (const std::string why = read_error(); !why.empty()) return run_failed("cannot read " + source + ": " + why);
    }
    return monitor.clean() ? EXIT_OK : EXIT_FAILED;
}

CompanionResult<int> monitor_pty(Context& ctx, const Monitor::Options& options) {
    Monitor monitor(ctx.out, options);
    const auto opened = open_virtual_cable();
    if (!opened) return opened.error();
    VirtualCable& cable = **opened;
    // Flushed before the first wait: a script learns the device to send to from this line and
    // would otherwise wait for it while the monitor waits for bytes.
    ctx.out << "virtual cable: " << cable.device() << '\n';
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();

    // Ctrl+C (or SIGTERM, SIGHUP) ends the monitor normally.
    std::optional<InterruptWatch> watch;
    // The handler just stops the cable. wait then returns false and the loop leaves by its normal
    // end, so finish still runs and the rig table is still printed.
    if (ctx.env.catch_interrupts) watch.emplace([&](int) { cable.stop(); });

    VirtualCable::Arrival arrival;
    // wait returns true both for bytes and for an idle timeout of 100 ms; empty bytes tell the
    // second case, which gives the monitor its tick.
    while (cable.wait(arrival, IDLE_WAKE)) {
        const Clock::time_point now = Clock::now();
        if (!arrival.bytes.empty()) {
            // The setting goes in before the bytes that came with it, so an unusual line setting
            // is reported ahead of what was sent under it. Both calls share one time.
            monitor.check_line(arrival.setting, now);
            monitor.feed(arrival.bytes, now);
        } else {
            monitor.tick(now);
        }
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    }
    monitor.finish(Clock::now());
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    // Noise or damage on the cable does not change the status here, unlike monitor_stream, which
    // returns EXIT_FAILED when the capture was not clean.
    return EXIT_OK;
}

CompanionResult<int> run_monitor(Context& ctx) {
    if (ctx.flag("rig") && ctx.flag("json")) {
        return bad_input("monitor: --rig and --json do not go together; choose the table or the JSON lines");
    }
    const auto file = ctx.argument(0);
    if (ctx.flag("pty") && file) return bad_input("monitor: give --pty or a FILE, not both");
    if (!ctx.flag("pty") && !file) {
        return bad_input("monitor: give --pty (a virtual cable to send to), a capture FILE, or - for standard input");
    }
    // The tubes are read before a cable or a capture is opened, so a mistake in --tubes ends the
    // command before anything waits for input.
    const auto options = options_with_tubes(ctx);
    if (!options) return options.error();
    if (ctx.flag("pty")) return monitor_pty(ctx, *options);
    if (*file == "-") return monitor_stream(ctx, *options, ctx.in, "standard input", ctx.env.in_error);
    const auto capture = open_capture(*file);
    if (!capture) return capture.error();
    // The stream borrows the capture's buffer and does not own it; capture has to stay in scope
    // until monitor_stream returns. The lambda then asks the same buffer why it stopped.
    std::istream in(capture->get());
    return monitor_stream(ctx, *options, in, quote_arg(*file), [&] { return (*capture)->error(); });
}

}  // namespace

Command monitor_command() {
    Command c;
    c.syntax.name = "monitor";
    c.summary = "Decode the line live: a virtual cable (--pty) or a capture as it is read";
    c.description =
        "Decodes what is sent on the line as it arrives, one line per send: the time, the target, the command and "
        "its arguments; noise, damaged and cut sends are said as such, and so is a completed firmware transfer "
        "with the SHA-256 of its reassembled image, and one abandoned before its last chunk. --pty opens a virtual cable (a pseudo-terminal) and prints "
        "\"virtual cable: DEVICE\" as the first line; point the window (orven-dmx-config --port DEVICE) or this "
        "program (-p DEVICE) at it to try everything without a Config Cable. A line set to anything but 250000 baud "
        "(19200 for the break byte), 8 data bits, no parity, two stop bits and raw mode is reported once per "
        "setting. It runs until Ctrl+C (exit status 0). FILE (or - for standard input) decodes a capture as it is "
        "read, like decode, and ends with it. --json writes one JSON object a line: one per send, one per reported "
        "line setting and one per firmware transfer that ended or was abandoned (announced size, bytes received, "
        "SHA-256, why it was abandoned). --rig "
        "shows instead a table of what was commanded to each address and to all tubes, redrawn in place on a "
        "terminal; when standard output is no terminal the table is printed once, when the line ends. --tubes "
        "simulates tubes at the addresses LIST gives (\"1,5,9\") or where a rig FILE says they are, applies each "
        "frame to them as the tool assumes tubes behave (the manual page tells how), tells at once when two tubes "
        "meet on one address (a line, with --json an object of kind \"collision\"), and adds the tubes to the "
        "--rig table.";
    // Set to false on the commands here that open no Session: monitor, rig plan, rig show and rig
    // export.
    c.on_the_line = false;
    c.examples = {
        {"monitor --pty --rig --tubes stage.csv",
         "A virtual cable with the tubes of a rig file simulated: what each address and each tube was told"},
        {"monitor --json - < capture.bin", "A capture as JSON lines, for a script"},
    };
    c.run = run_monitor;
    // The false makes FILE optional to the parser, because --pty takes its place. That exactly one
    // of them is given is checked in run_monitor.
    c.syntax.arguments = {{"FILE", "Capture file, named pipe, or - for standard input (instead of --pty)", false}};
    // An empty value name marks a switch, read with ctx.flag; a named value, as for tubes, is read
    // with ctx.option.
    c.syntax.options = {
        {"pty", 0, "", "Open a virtual cable and decode what is sent to it"},
        {"json", 0, "", "One JSON object a line"},
        {"rig", 0, "", "A table of what was commanded, per address"},
        {"tubes", 0, "LIST|FILE", "Simulate tubes at these addresses (1,5,9) or a rig file's, and tell collisions"},
    };
    return c;
}

}  // namespace orven
