// The commands that put one configuration on the line: an event of the Communicator (as the
// window's buttons raise them) or, for the two commands the window has no control for, a frame
// built here.

#include <array>
#include <functional>
#include <variant>

#include "app/view.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "cli/text.h"
#include "app/values.h"
#include "protocol/dmx.h"
#include "protocol/modes.h"

namespace orven {

namespace {

// Everything has been checked: open the port and send; `what` confirms it ("mode config").
// `prepare` readies the session first (the colours a static mode sends).
CompanionResult<int> send(const Context& ctx, const std::optional<std::string>& port, int target,
                          const std::function<CompanionResult<>(Session&)>& sending, const std::string& what,
                          const std::function<void(Session&)>& prepare = {}) {
    // Keeps the port's name past the session: the block below ends the session before ctx.done
    // prints the confirmation, and this copy is what that line still needs from it.
    std::string used;
    {
        Session session(ctx);
        // The colours must be in the view before the event that uses them is raised, so prepare
        // runs ahead of connect and sending. The default prepare is empty and has to be tested
        // first, because calling an empty std::function throws.
        if (prepare) prepare(session);
        // A failed connect or send returns from inside the block, which ends the session on that
        // path too and skips the confirmation.
        if (const auto connected = session.connect(port); !connected) return connected.error();
        if (const auto sent = sending(session); !sent) return sent.error();
        used = session.port();
    }
    // By now the frames have gone out, so an error returned here means that telling the user
    // failed, not that the send did.
    if (const auto told = ctx.done(what, target, used); !told) return told.error();
    return EXIT_OK;
}

// Takes the target from the event's own arguments, so the confirmation names the same tube the
// event is raised for. args must not be empty and must start with an int: std::get throws
// std::bad_variant_access on another alternative.
CompanionResult<int> send_event(const Context& ctx, const std::optional<std::string>& port, const EventName& event,
                                const EventArgs& args, const std::string& what) {
    const int target = std::get<int>(args.front());
    // The lambda holds references to event and args, which is enough because send calls it before
    // it returns and keeps nothing.
    return send(ctx, port, target, [&](Session& s) { return s.event(event, args); }, what);
}

// Here the target comes separately, because it is already built into the frame and is not read
// back out of it. The caller has to pass the number it made the packet with, or the confirmation
// names a different tube than the frame does.
CompanionResult<int> send_frame(const Context& ctx, const std::optional<std::string>& port, int target,
                                const FrameResult& frame, const std::string& what) {
    return send(ctx, port, target, [&](Session& s) { return s.frame(frame); }, what);
}

// The target and the port every command on the line reads first.
struct Addressed {
    // Stands until addressed() puts in what ctx.target() gave. The handlers compare it with
    // ALL_TUBES to decide whether a command needs a question.
    int target = ALL_TUBES;
    // Empty is a valid answer of ctx.port() and not an error; it goes on to session.connect as it
    // is.
    std::optional<std::string> port;
};

// Handlers call this before they parse their own argument, so when both are wrong the target or
// the port is the one reported. It opens nothing.
CompanionResult<Addressed> addressed(const Context& ctx) {
    const auto target = ctx.target();
    if (!target) return target.error();
    auto port = ctx.port();
    if (!port) return port.error();
    // The optional is moved out of its result, which is why port, unlike target, is not const.
    return Addressed{*target, std::move(port).value()};
}

// A command whose only value is the target. With a question, aimed at all tubes, it asks first.
Command plain(std::string_view name, EventName event, std::string_view summary, std::string_view description,
              std::vector<Example> examples, std::string_view question = {}) {
    Command c;
    c.syntax.name = name;
    c.summary = summary;
    c.description = description;
    // The --yes switch is tied to the question: sync has none and gets the port and target bits
    // alone, while factory-reset gets USES_YES as well.
    c.uses = USES_PORT | USES_TARGET | (question.empty() ? 0u : USES_YES);
    c.examples = std::move(examples);
    // The handler outlives this call and keeps name and question as views, so callers have to pass
    // text that lives as long as the command does. The string literals given in add_line_commands
    // do.
    c.run = [name, event, question](Context& ctx) -> CompanionResult<int> {
        const auto a = addressed(ctx);
        if (!a) return a.error();
        // Both conditions are needed: "-t 12 factory-reset" goes straight to the send, while
        // factory-reset at all tubes asks. A refusal comes back as an error before a session
        // exists, so the port is not opened.
        if (!question.empty() && a->target == ALL_TUBES) {
            if (const auto asked = ctx.confirm(name, question); !asked) return asked.error();
        }
        return send_event(ctx, a->port, event, {a->target}, std::string(name));
    };
    return c;
}

// Like the other handlers with a value, it reads argument 0 without testing that it is there and
// relies on the argument with_value declares for the command.
CompanionResult<int> run_mode(Context& ctx) {
    const auto a = addressed(ctx);
    if (!a) return a.error();
    const auto mode = as_input(parse_operating_mode(*ctx.argument(0)));
    if (!mode) return mode.error();
    // The last branch is a catch-all: whatever parse_operating_mode lets through besides live and
    // config raises TEST_MODE. A fourth mode name in the parser would need its own case here, or
    // it would be sent as test.
    const EventName event = *mode == "live"     ? events::LIVE_MODE
                            : *mode == "config" ? events::CONFIG_MODE
                                                : events::TEST_MODE;
    return send_event(ctx, a->port, event, {a->target}, "mode " + std::string(*mode));
}

// Works in three stages: parse the mode, hold every colour option against the one colour kind the
// mode takes, then send with the colours put into the view first. All refusals come before the
// session, so bad input leaves the port alone.
CompanionResult<int> run_led_mode(Context& ctx) {
    const auto a = addressed(ctx);
    if (!a) return a.error();
    const auto parsed_mode = as_input(parse_led_mode(*ctx.argument(0)));
    if (!parsed_mode) return parsed_mode.error();
    const LedMode mode = *parsed_mode;
    const auto rgb = ctx.option("rgb"), white = ctx.option("white"), tw = ctx.option("tw");

    // Builds the refusal for an option of the wrong kind. A mode without a colour is said not to
    // be static; a static one gets the name of the option it does take, so --white with rgb-static
    // is answered with the RGB option.
    const auto misplaced = [&](std::string_view option) {
        return bad_input(std::string(option) + " does not apply to LED mode " + quote_arg(mode.name) +
                         (mode.colour == ColourKind::none ? std::string(" (not a static mode)")
                                                          : "; it takes " + std::string(colour_option(mode.colour))));
    };
    // set_colours takes all three values on each call, so the kinds that were not given go in as
    // these starting values. For "w-static --white 40" the call is set_colours({-1, -1, -1}, 40,
    // {0, 0}).
    std::array<int, 3> rgb_value{-1, -1, -1};
    int white_value = 0;
    std::array<int, 2> tw_value{0, 0};
    if (rgb) {
        // The kind is tested before the value is parsed, so an option that does not belong to the
        // mode is reported as such even when its value is malformed too.
        if (mode.colour != ColourKind::rgb) return misplaced("--rgb");
        const auto value = as_input(parse_colour<3>("--rgb", *rgb, "R,G,B"));
        if (!value) return value.error();
        rgb_value = *value;
    }
    if (white) {
        if (mode.colour != ColourKind::white) return misplaced("--white");
        const auto value = as_input(parse_colour<1>("--white", *white, "LEVEL"));
        if (!value) return value.error();
        // parse_colour gives an array also for a single number, hence the index.
        white_value = (*value)[0];
    }
    if (tw) {
        if (mode.colour != ColourKind::tw) return misplaced("--tw");
        const auto value = as_input(parse_colour<2>("--tw", *tw, "LEVEL,BALANCE"));
        if (!value) return value.error();
        tw_value = *value;
    }
    const bool has_colour = rgb || white || tw;
    // Options of the wrong kind have returned by now, so a true has_colour means the mode's own
    // colour was given. It also means that at most one of the three is set, since a mode has one
    // kind.
    if (mode.colour != ColourKind::none && !has_colour) {
        return bad_input("LED mode " + quote_arg(mode.name) + " needs its colour: " +
                         std::string(colour_option(mode.colour)));
    }
    // The confirmation repeats the colour as the user typed it, not the parsed numbers, and passes
    // it through printable with a length limit because it is echoed.
    std::string what = "led-mode " + std::string(mode.short_name);
    if (rgb) what += " --rgb " + printable(*rgb, QUOTE_LIMIT);
    if (white) what += " --white " + printable(*white, QUOTE_LIMIT);
    if (tw) what += " --tw " + printable(*tw, QUOTE_LIMIT);
    // The event carries the mode's full name, while the confirmation above uses the short one. The
    // two are not interchangeable here.
    const EventArgs args{a->target, std::string(mode.name)};
    // The second lambda is send's prepare step. It runs for modes without a colour as well, and
    // the view then gets the starting values.
    return send(
        ctx, a->port, a->target, [&](Session& s) { return s.event(events::LED_MODE, args); }, what,
        [&](Session& s) { s.view().set_colours(rgb_value, white_value, tw_value); });
}

CompanionResult<int> run_address(Context& ctx) {
    const auto a = addressed(ctx);
    if (!a) return a.error();
    const auto address = as_input(parse_address(*ctx.argument(0)));
    if (!address) return address.error();
    // The address is parsed first, so an invalid one is refused without bothering the user with a
    // question. With a single target there is nothing to ask; with all tubes the question spells
    // out that they end up sharing one address.
    if (a->target == ALL_TUBES) {
        const auto asked = ctx.confirm("address", "address " + std::to_string(*address) +
                                                      " gives every tube on the line the address " +
                                                      std::to_string(*address) + ".");
        if (!asked) return asked.error();
    }
    return send_event(ctx, a->port, events::TUBE_ADDRESS, {a->target, *address}, "address " + std::to_string(*address));
}

// Sends the label parse_blackout returned, not the raw argument, so the event and the confirmation
// use the same spelling whatever letter case was typed.
CompanionResult<int> run_blackout(Context& ctx) {
    const auto a = addressed(ctx);
    if (!a) return a.error();
    const auto label = as_input(parse_blackout(*ctx.argument(0)));
    if (!label) return label.error();
    return send_event(ctx, a->port, events::AUTO_BLACKOUT, {a->target, std::string(*label)},
                      "blackout " + std::string(*label));
}

// No event exists for this command, so the frame is built here. The packet and send_frame both
// take a->target, which keeps the frame and its confirmation in step.
CompanionResult<int> run_tube_type(Context& ctx) {
    const auto a = addressed(ctx);
    if (!a) return a.error();
    const auto type = as_input(parse_tube_type(*ctx.argument(0)));
    if (!type) return type.error();
    DmxConfigPacket packet(a->target);
    packet.set_tube_type(*type);
    return send_frame(ctx, a->port, a->target, packet.get_message(), "tube-type " + tube_type_short_name(*type));
}

// Takes no value: the packet consists of the target and the bootloader command.
CompanionResult<int> run_exit_bootloader(Context& ctx) {
    const auto a = addressed(ctx);
    if (!a) return a.error();
    DmxConfigPacket packet(a->target);
    packet.exit_bootloader();
    return send_frame(ctx, a->port, a->target, packet.get_message(), "exit-bootloader");
}

// The counterpart of plain for commands with one argument and a handler of their own. It adds no
// question: a handler that calls ctx.confirm has to ask for USES_YES through uses.
Command with_value(std::string_view name, CliArgument argument, std::string_view summary,
                   std::string_view description, std::vector<Example> examples, Handler run, unsigned uses = 0) {
    Command c;
    c.syntax.name = name;
    c.syntax.arguments = {argument};
    c.summary = summary;
    c.description = description;
    c.uses = USES_PORT | USES_TARGET | uses;
    c.examples = std::move(examples);
    c.run = std::move(run);
    return c;
}

}  // namespace

void add_line_commands(std::vector<Command>& commands) {
    commands.push_back(with_value(
        "mode", {"MODE", "live, config or test (any letter case)"}, "Set the operating mode: live, config or test",
        "Sets the operating mode of the target tubes.",
        {{"mode config", "Every tube goes into config mode"}, {"-t 4 mode live", "The tube at address 4 goes live"}},
        run_mode));

    // Kept in a variable because with_value takes no options. They have to be added before the
    // command is moved into the list, as led is empty of use afterwards.
    Command led = with_value(
        "led-mode", {"NAME", "LED mode: its short name or its full name, any letter case"},
        "Set the LED mode (a static mode sends its colour first)",
        "Sets the LED mode of the target tubes. NAME is the mode's short name (rgbw-8bit) or the name the window "
        "shows (\"RGBW (8Bit)\", quoted), in any letter case; orven-dmx modes lists them with the colour each "
        "static mode needs. A static mode sends its colour first, then the mode 0.5 s later.",
        {{"led-mode rgbw-8bit", "Every tube runs RGBW with 8 bits per channel"},
         {"-t 3 led-mode rgb-static --rgb 255,128,0", "The tube at address 3 shows a steady orange"}},
        run_led_mode);
    led.syntax.options = {
        {"rgb", 0, "R,G,B", "Colour of a static RGB, RGBW or RGBW_MIX mode, each 0..255"},
        {"white", 0, "LEVEL", "White level 0..255 of w-static"},
        {"tw", 0, "LEVEL,BALANCE", "Level and balance of tw-static, each 0..255"},
    };
    commands.push_back(std::move(led));

    // USES_YES goes with the ctx.confirm call in run_address; the two belong together and change
    // together.
    commands.push_back(with_value(
        "address", {"NEW", "New address 1..512"}, "Set the tube address",
        "Sets the DMX start address of the target tubes to NEW. Aimed at all tubes (the default target), it gives "
        "every tube the same address, so it asks first; --yes skips the question.",
        {{"-t 1 address 10", "The tube at address 1 moves to address 10"},
         {"-y address 1", "Every tube gets address 1, without a question"}},
        run_address, USES_YES));

    // The last string is the question. Passing it is what makes plain offer --yes and ask when the
    // target is all tubes; leaving it out drops both.
    commands.push_back(plain("restore-address", events::RESTORE_TUBE_ADDRESS, "Restore the previous tube address",
                             "Gives the target tubes back the address they had before their last address change. "
                             "Aimed at all tubes (the default target), it asks first; --yes skips the question.",
                             {{"-t 10 restore-address", "The tube now at address 10 goes back to its old address"},
                              {"-y restore-address", "Every tube does, without a question (for scripts)"}},
                             "restore-address gives every tube on the line back the address it had before its last "
                             "address change."));

    commands.push_back(with_value(
        "blackout", {"LABEL", "Disabled, 1s, 5s, 10s, 30s, 1min, 5min, 10min or 30min (any letter case)"},
        "Set the auto-blackout timeout", "Sets the auto-blackout timeout of the target tubes.",
        {{"blackout 5min", "Every tube gets a 5-minute auto-blackout"},
         {"-t 7 blackout disabled", "The tube at address 7 never blacks out by itself"}},
        run_blackout));

    // Without a question, this goes to every tube at once when no target is given, and so do sync,
    // the two show commands and enter-bootloader.
    commands.push_back(plain("restart", events::RESTART, "Restart the tubes", "Restarts the target tubes.",
                             {{"restart", "Every tube on the line restarts"},
                              {"-p /dev/ttyUSB1 -t 7 restart", "The tube at address 7, through the cable on ttyUSB1"}}));
    commands.push_back(plain("sync", events::SYNC, "Synchronise the tubes", "Synchronises the target tubes.",
                             {{"sync", "Every tube on the line synchronises"}}));
    commands.push_back(plain("factory-reset", events::FACTORY_RESET, "Reset the tubes to factory settings",
                             "Resets the target tubes to their factory settings. Aimed at all tubes (the default "
                             "target), it asks first; --yes skips the question.",
                             {{"-t 12 factory-reset", "The tube at address 12 goes back to its factory settings"},
                              {"-y factory-reset", "Every tube does, without a question (for scripts)"}},
                             "factory-reset resets every tube on the line to its factory settings."));
    commands.push_back(plain("show-address", events::SIGNALIZE_ADDRESS, "Make the tubes flash their address",
                             "Makes the target tubes signal their DMX address.",
                             {{"show-address", "Every tube shows its address"}}));
    commands.push_back(plain("show-firmware", events::SIGNALIZE_FIRMWARE,
                             "Make the tubes flash their firmware version",
                             "Makes the target tubes signal their firmware version.",
                             {{"-t 1 show-firmware", "The tube at address 1 shows its firmware version"}}));

    commands.push_back(with_value(
        "tube-type", {"TYPE", "rgbw, tw or mv4r, or the full name (\"RGBW Tube\"), any letter case"},
        "Set the tube type", "Sets the tube type of the target tubes.",
        {{"-t 5 tube-type tw", "The tube at address 5 becomes a TW tube"}}, run_tube_type));

    commands.push_back(plain("enter-bootloader", events::ENTER_BOOTLOADER, "Put the tubes into their bootloader",
                             "Puts the target tubes into their bootloader, ready for orven-dmx firmware.",
                             {{"enter-bootloader", "Every tube waits for new firmware"}}));
    // Filled in by hand because neither helper fits: plain raises an event and this command sends
    // a frame, and with_value would demand an argument.
    Command exit_bl;
    exit_bl.syntax.name = "exit-bootloader";
    exit_bl.summary = "Leave the bootloader";
    exit_bl.description = "Makes the target tubes leave their bootloader.";
    exit_bl.uses = USES_PORT | USES_TARGET;
    exit_bl.examples = {{"exit-bootloader", "Every tube leaves its bootloader"}};
    exit_bl.run = run_exit_bootloader;
    commands.push_back(std::move(exit_bl));
}

}  // namespace orven
