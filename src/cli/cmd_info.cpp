// The commands that never touch a port: list, modes, decode and help.

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>

#include "base/json.h"
#include "cli/commands.h"
#include "cli/listing.h"
#include "cli/platform.h"
#include "cli/text.h"
#include "app/values.h"
#include "protocol/line_decoder.h"
#include "protocol/modes.h"

namespace orven {

// ---- list -----------------------------------------------------------------------------------

namespace {

// Answers questions about ports, LED modes, captured bytes and the commands themselves. Each
// handler writes its result to the context's output and then flushes it, and a failed flush
// becomes the command's error, so a full disk or closed pipe isn't reported as success. Decoding
// flushes after every chunk as well, because its input may be a live stream. The registration at
// the end ties each handler to its help text and options, and adds the monitor and journal
// commands to the same list.
Json text_or_null(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }

}  // namespace

std::string port_json(const PortInfo& port) {
    // Stays null when the address text holds no USB identification, so a script can tell such a
    // port from a USB port with unknown details, which gets an object whose empty fields are null.
    Json usb = nullptr;
    if (const auto id = parse_usb_identification(port.address)) {
        usb = Json{{"vid", text_or_null(id->vid)},
                   {"pid", text_or_null(id->pid)},
                   {"serial", text_or_null(id->serial)},
                   {"manufacturer", text_or_null(id->manufacturer)},
                   {"product", text_or_null(id->product)},
                   {"location", text_or_null(id->location)}};
    }
    return json_text(Json{{"device", port.name},
                          {"description", port.description},
                          {"address", port.address},
                          {"usb", usb},
                          {"config_cable", is_config_cable(port)}});
}

std::string port_line(const PortInfo& port) {
    // The field order is the one the help text of `list` promises to scripts: device name,
    // description, USB identification.
    return printable(port.name) + '\t' + printable(port.description) + '\t' + printable(port.address);
}

namespace {

CompanionResult<int> run_list(Context& ctx) {
    const bool all = ctx.flag("all");
    std::vector<PortInfo> ports = ctx.env.make_enumerator()->list_ports();
    // With --all nothing is erased; otherwise only Config Cables stay. JSON and text output both
    // work from this filtered list.
    std::erase_if(ports, [&](const PortInfo& p) { return !all && !is_config_cable(p); });

    if (ctx.flag("json")) {
        // Written apart because the loop below opens the bracket together with its first port:
        // without ports it would print no "[" at all.
        if (ports.empty()) {
            ctx.out << "[]\n";
        } else {
            // The text before each port doubles as opening and separator: "[" before the first, a
            // comma before the later ones. Two ports thus give "[", the first, a comma, the second
            // and "]", with no comma left at the end.
            for (std::size_t i = 0; i < ports.size(); ++i) ctx.out << (i == 0 ? "[\n  " : ",\n  ") << port_json(ports[i]);
            ctx.out << "\n]\n";
        }
    } else {
        for (const PortInfo& p : ports) ctx.out << port_line(p) << '\n';
        // The hint is for a person at a terminal. A script reading a pipe gets empty output
        // instead, and the exit status is EXIT_OK in both cases.
        if (ports.empty() && ctx.env.out_is_terminal) {
            ctx.out << (all ? "No serial port found.\n"
                            : "No Config Cable found (no serial port whose USB identification contains \"ORVEN\").\n"
                              "orven-dmx list --all lists every serial port.\n")
                    << "If the cable is plugged in, see TROUBLESHOOTING in the manual (man orven-dmx) or in "
                       "README.md.\n";
        }
    }
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    return EXIT_OK;
}

// ---- modes ----------------------------------------------------------------------------------

CompanionResult<int> run_modes(Context& ctx) {
    std::vector<std::string_view> types;
    if (const auto wanted = ctx.option("tube-type")) {
        // An explicitly named type is kept even if it has no modes, and the loop below then says
        // so. Without the option such types are skipped, so that message appears only with
        // --tube-type.
        const auto type = as_input(parse_tube_type(*wanted));
        if (!type) return type.error();
        types.push_back(*type);
    } else {
        for (const auto& entry : TUBE_TYPES) {
            if (!led_modes_for_tube(entry.name).empty()) types.push_back(entry.name);
        }
    }
    // Measured over all offered modes and not just the listed types, so the columns stay in the
    // same place from one tube type to the next and with --tube-type.
    std::size_t short_width = 0, name_width = 0;
    for (const LedMode& mode : offered_led_modes()) {
        short_width = std::max(short_width, mode.short_name.size());
        name_width = std::max(name_width, mode.name.size());
    }
    for (std::string_view type : types) {
        const auto modes = led_modes_for_tube(type);
        ctx.out << type << " (" << tube_type_short_name(type) << "):\n";
        if (modes.empty()) ctx.out << "  no LED modes are offered for this tube type\n";
        for (const LedMode& mode : modes) {
            std::string line = "  " + std::string(mode.short_name);
            // Pads to the widest short name plus two: with a widest of 8, a name of 5 gets 5
            // spaces. The sizes are unsigned, so every mode listed here must also be among
            // offered_led_modes(), or the subtraction would wrap to a huge count.
            line.append(short_width + 2 - mode.short_name.size(), ' ');
            line += mode.name;
            if (mode.colour != ColourKind::none) {
                // The name is padded only when a colour follows, which keeps trailing spaces off
                // the other lines.
                line.append(name_width + 2 - mode.name.size(), ' ');
                line += "colour: " + std::string(colour_option(mode.colour));
            }
            ctx.out << line << '\n';
        }
    }
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    return EXIT_OK;
}

// ---- decode ---------------------------------------------------------------------------------

// Prints one line per send as the bytes arrive, in bounded memory; 0 when every send was a valid
// frame and nothing else was there, else 1.
CompanionResult<int> decode_stream(Context& ctx, std::istream& in, const std::string& source,
                                   const std::function<std::string()>& read_error) {
    bool clean = true;
    LineDecoder decoder;
    const LineDecoder::Emit print = [&](const LineEvent& event) {
        // One bad event settles the exit status for the whole stream; later valid frames don't set
        // it back.
        if (!event.ok()) clean = false;
        ctx.out << one_line(describe_event(event), SIZE_MAX) << '\n';
    };
    // The buffer is reused for every read, so memory doesn't grow with the length of the capture.
    // Sends may be split across chunks, which is why one decoder lives through the whole loop.
    std::array<char, 16384> chunk{};
    // peek() waits for the next bytes; readsome() then takes what has arrived, so a live stream is
    // decoded as it comes.
    while (in.peek() != std::istream::traits_type::eof()) {
        const std::streamsize got = in.readsome(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // Nothing to take although peek() saw a byte: stopping here avoids spinning on a stream
        // that gives no more.
        if (got <= 0) break;
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::size_t>(got)),
                     print);
        // Flushed for each chunk so that a live stream shows up as it comes, and so that decoding
        // stops once the output can't be written.
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    }
    // Input may end in the middle of a send; finish() lets the decoder report what it still holds,
    // which can also turn the result to failed.
    decoder.finish(print);
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    // A stream ends the same way at a true end and at a failed read, so the source is asked which
    // it was. This comes after the decoded lines are out, and a read error takes the place of the
    // clean or failed status. An empty function means there is nothing to ask.
    if (read_error) {
        if (const std::string why = read_error(); !why.empty()) return run_failed("cannot read " + source + ": " + why);
    }
    return clean ? EXIT_OK : EXIT_FAILED;
}

CompanionResult<int> run_decode(Context& ctx) {
    const auto file = ctx.argument(0);
    // Standard input is used both for no FILE and for "-".
    if (!file || *file == "-") return decode_stream(ctx, ctx.in, "standard input", ctx.env.in_error);
    const auto capture = open_capture(*file);
    if (!capture) return capture.error();
    // The stream only borrows the capture's buffer; `capture` is declared first and so outlives
    // it.
    std::istream in(capture->get());
    return decode_stream(ctx, in, quote_arg(*file), [&] { return (*capture)->error(); });
}

// ---- help -----------------------------------------------------------------------------------

CompanionResult<int> run_help(Context& ctx) {
    // Stays null when no name is given, and help_page() then gets null for the overview.
    const Command* command = nullptr;
    const auto& commands = companion_commands();
    const auto name = ctx.argument(0);
    // A word is a group when at least one command belongs to it. Groups are tried before single
    // commands, since only they may take a second word.
    const bool group = name && std::any_of(commands.begin(), commands.end(),
                                           [&](const Command& c) { return command_group(c) == *name; });
    if (group && !ctx.argument(1)) {
        ctx.out << ctx.group_page(*name);
        if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
        return EXIT_OK;
    }
    if (group) {
        // A grouped command is registered under both words, so `help rig plan` looks up "rig
        // plan".
        command = find_command(*name + " " + *ctx.argument(1));
        if (!command) return bad_input(unknown_command_error(*name, *ctx.argument(1)));
    } else if (name) {
        // The parser lets two words through because both arguments are declared, so a second word
        // after an ordinary command has to be refused here.
        if (const auto extra = ctx.argument(1)) {
            return bad_input("unexpected argument " + quote_arg(*extra) + " (usage: orven-dmx help [COMMAND])");
        }
        command = find_command(*name);
        if (!command) return bad_input(unknown_command_error(*name));
    }
    ctx.out << ctx.help_page(command);
    if (const auto flushed = ctx.flush_output(); !flushed) return flushed.error();
    return EXIT_OK;
}

// Fills in what these commands have in common. Options and arguments are left empty, and the
// caller sets them before moving the command into the list.
Command info(std::string_view name, std::string_view summary, std::string_view description,
             std::vector<Example> examples, Handler run) {
    Command c;
    c.syntax.name = name;
    c.summary = summary;
    c.description = description;
    // None of the commands made here sends anything on the line.
    c.on_the_line = false;
    c.examples = std::move(examples);
    c.run = std::move(run);
    return c;
}

}  // namespace

void add_info_commands(std::vector<Command>& commands) {
    Command list = info(
        "list", "List Config Cables (--all: every serial port)",
        "Lists the Config Cables, the serial ports whose USB identification contains \"ORVEN\": device name, "
        "description and USB identification, tab-separated, one port a line. --all lists every serial port. "
        "--json writes a JSON array instead: one object per port with its device, description, address text, USB "
        "identification (vid, pid, serial, manufacturer, product, location; null when unknown) and whether it is a "
        "Config Cable.",
        {{"list", "The Config Cables plugged in"},
         {"list --all --json", "Every serial port, as JSON for a script"}},
        run_list);
    list.syntax.options = {
        {"all", 0, "", "Every serial port, not only Config Cables"},
        {"json", 0, "", "A JSON array instead of text lines"},
    };
    commands.push_back(std::move(list));

    Command modes = info("modes", "List the LED modes, their short names and colours",
                         "Lists the LED modes each tube type offers: the short name, the name the window shows, and "
                         "for a static mode the colour option led-mode needs.",
                         {{"modes", "Every tube type's LED modes"}, {"modes --tube-type tw", "The TW tube's"}},
                         run_modes);
    modes.syntax.options = {{"tube-type", 0, "TYPE", "Only this tube type: rgbw, tw or mv4r"}};
    commands.push_back(std::move(modes));

    Command decode = info(
        "decode", "Decode captured line bytes, one line per frame",
        "Decodes raw line bytes (every send is the break byte, then the 513-byte frame) from FILE, a named pipe, or "
        "standard input (no FILE, or -), printing one line per send as the bytes arrive. Noise, damaged and cut "
        "sends are reported as such; the exit status is then 1.",
        {{"decode capture.bin", "What a capture holds, frame by frame"},
         {"decode - < capture.bin", "The same, from standard input"}},
        run_decode);
    // The false marks FILE as optional; with the default, the parser would refuse a plain `decode`
    // that reads standard input.
    decode.syntax.arguments = {{"FILE", "Capture file or named pipe (default: standard input)", false}};
    commands.push_back(std::move(decode));
    commands.push_back(monitor_command());
    commands.push_back(journal_command());

    Command help = info("help", "Show the help of a command",
                        "Shows the help of COMMAND (as orven-dmx COMMAND --help does), or the overview.",
                        {{"help led-mode", "The LED mode command's arguments, options and examples"}}, run_help);
    // Both are optional: none gives the overview, one a command or a group, two a command within a
    // group.
    help.syntax.arguments = {{"COMMAND", "A command", false},
                             {"SUBCOMMAND", "A command of the group COMMAND names (help rig plan)", false}};
    commands.push_back(std::move(help));
}

}  // namespace orven
