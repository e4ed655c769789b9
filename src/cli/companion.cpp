#include "cli/companion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/communicator.h"
#include "app/init.h"
#include "line/cable.h"
#include "protocol/dmx.h"
#include "protocol/line_decoder.h"
#include "protocol/modes.h"

namespace orven {

namespace {

constexpr std::string_view PROGRAM = "orven-dmx";

// Exit codes.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;     // the line, the port, the transfer, or a malformed frame in decode
constexpr int EXIT_BAD_INPUT = 2;  // the command line itself

// The LED modes the window offers, in its list order (RGBW tubes, then TW tubes).
std::vector<std::string_view> offered_led_modes() {
    std::vector<std::string_view> names;
    for (const LedMode& mode : RGBW_LED_MODES) names.push_back(mode.name);
    for (const LedMode& mode : TW_LED_MODES) names.push_back(mode.name);
    return names;
}

// Bad input, caught before anything touches a port.
class BadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure after the port was opened (or while opening it).
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string join(const auto& names, std::string_view separator) {
    std::string text;
    for (const auto& n : names) {
        if (!text.empty()) text += separator;
        text += std::string(n);
    }
    return text;
}

std::string quoted_list(const auto& names) {
    std::vector<std::string> q;
    for (const auto& n : names) q.push_back(std::string("\"").append(n).append("\""));
    return join(q, ", ");
}

// Keeps a message on one line.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A whole decimal number lo..hi (blanks around it allowed), or nothing.
std::optional<int> parse_number(std::string_view text, int lo, int hi) {
    text = trim(text);
    if (text.empty() || text.size() > 9) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

int parse_target(std::string_view text) {
    if (trim(text) == "all") return ALL_TUBES;
    if (auto t = parse_number(text, 1, 512)) return *t;
    throw BadInput("invalid target \"" + std::string(text) + "\": expected a tube address 1..512 or all");
}

int parse_address(std::string_view text) {
    if (auto a = parse_number(text, 1, 512)) return *a;
    throw BadInput("invalid address \"" + std::string(text) + "\": expected 1..512");
}

// `count` comma-separated colour values 0..255.
template <std::size_t N>
std::array<int, N> parse_colour(std::string_view option, std::string_view text, std::string_view shape) {
    std::array<int, N> values{};
    std::size_t at = 0;
    std::string_view rest = text;
    for (;;) {
        auto comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        auto value = parse_number(part, 0, 255);
        if (at >= N || !value) {
            throw BadInput("invalid " + std::string(option) + " \"" + std::string(text) + "\": expected " +
                           std::string(shape) + ", each 0..255");
        }
        values[at++] = *value;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (at != N) {
        throw BadInput("invalid " + std::string(option) + " \"" + std::string(text) + "\": expected " +
                       std::string(shape) + ", each 0..255");
    }
    return values;
}

template <typename Table>
bool in_table(const Table& table, std::string_view name) {
    return std::any_of(table.begin(), table.end(), [&](const auto& e) { return e.name == name; });
}

template <typename Table>
std::vector<std::string_view> table_names(const Table& table) {
    std::vector<std::string_view> names;
    for (const auto& e : table) names.push_back(e.name);
    return names;
}

std::string format_duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    auto total = static_cast<long long>(std::llround(seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", total / 60, total % 60);
    return buf;
}

std::string format_rate(double bytes_per_second) {
    char buf[32];
    if (bytes_per_second >= 1024.0) {
        std::snprintf(buf, sizeof buf, "%.1f KiB/s", bytes_per_second / 1024.0);
    } else {
        std::snprintf(buf, sizeof buf, "%.0f B/s", bytes_per_second);
    }
    return buf;
}

// Firmware progress on standard error: a bar redrawn in place on a terminal, plain lines at every
// tenth otherwise.
class FirmwareProgress {
public:
    FirmwareProgress(std::ostream& err, bool terminal, std::uintmax_t size)
        : err_(err), terminal_(terminal), size_(size), started_(std::chrono::steady_clock::now()) {}

    void update(double percent) {
        percent = std::clamp(percent, 0.0, 100.0);
        auto sent = static_cast<std::uintmax_t>(std::llround(percent / 100.0 * static_cast<double>(size_)));
        if (percent >= 100.0) sent = size_;
        if (terminal_) {
            draw_bar(percent, sent);
        } else {
            int tenth = static_cast<int>(percent / 10.0);
            if (tenth > last_tenth_) {
                last_tenth_ = tenth;
                err_ << "firmware: " << tenth * 10 << "% (" << sent << " of " << size_ << " bytes)\n" << std::flush;
            }
        }
        if (percent >= 100.0) finish();
    }

    // Ends a bar left open (before an error line).
    void finish() {
        if (terminal_ && bar_open_) {
            err_ << '\n' << std::flush;
            bar_open_ = false;
        }
    }

private:
    void draw_bar(double percent, std::uintmax_t sent) {
        constexpr int WIDTH = 30;
        int filled = static_cast<int>(percent / 100.0 * WIDTH);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        double rate = elapsed > 0 ? static_cast<double>(sent) / elapsed : 0.0;
        std::string left = rate > 0 ? format_duration(static_cast<double>(size_ - sent) / rate) : "-:--";
        char pct[16];
        std::snprintf(pct, sizeof pct, "%3d%%", static_cast<int>(percent));
        std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(WIDTH - filled), '-') + "] " + pct + "  " +
                           std::to_string(sent) + "/" + std::to_string(size_) + " bytes  " + format_rate(rate) +
                           "  " + left + " left";
        std::string padded = line;
        if (padded.size() < last_width_) padded.append(last_width_ - padded.size(), ' ');
        last_width_ = line.size();
        err_ << '\r' << padded << std::flush;
        bar_open_ = true;
    }

    std::ostream& err_;
    bool terminal_;
    std::uintmax_t size_;
    std::chrono::steady_clock::time_point started_;
    int last_tenth_ = 0;
    std::size_t last_width_ = 0;
    bool bar_open_ = false;
};

// The companion's stand-in for the window: the colour "dialogs" answer with the command line's
// colour option, progress goes to standard error, failures are remembered for the error line.
class ConsoleView : public View {
public:
    void set_event_cb(EventCallback cb) override { event_cb_ = std::move(cb); }
    void start() override {}
    void cable_scan_start() override {}
    void cable_scan_stop(const std::vector<std::string>&) override {}
    void cable_connected() override {}
    void cable_disconnected() override {}

    std::array<int, 3> show_color_dialog_rgb() override { return rgb_; }
    int show_color_dialog_w() override { return white_; }
    std::array<int, 2> show_color_dialog_tw() override { return tw_; }

    void show_fw_update_dlg() override {}
    void set_fw_update_progress(double value) override {
        std::lock_guard lock(mutex_);
        if (progress_) progress_->update(value);
    }
    void fw_update_failed(const std::string& reason) override {
        std::lock_guard lock(mutex_);
        fw_failure_ = reason;
    }
    void cable_lost(const std::string& reason) override {
        {
            std::lock_guard lock(mutex_);
            lost_ = reason.empty() ? std::string("write failed") : reason;
        }
        lost_cv_.notify_all();
    }
    // The companion opens its port itself (Session::connect) and says why that failed.
    void cable_connect_failed(const std::string&, const ConnectResult&) override {}
    // Not shown yet (--verbose will print a decoded line per frame from here; it runs on the
    // transmitter thread and must only hand the report over).
    void line_report(const SendReport&) override {}
    // The companion watches no device events.
    void cables_changed(const std::vector<PortInfo>&) override {}
    // No GUI thread: the companion runs everything on its own thread, so a task runs at once.
    void post_to_gui(std::function<void()> task) override { task(); }

    void set_colours(std::array<int, 3> rgb, int white, std::array<int, 2> tw) {
        rgb_ = rgb;
        white_ = white;
        tw_ = tw;
    }
    void start_progress(std::ostream& err, bool terminal, std::uintmax_t size) {
        std::lock_guard lock(mutex_);
        progress_.emplace(err, terminal, size);
    }
    void end_progress() {
        std::lock_guard lock(mutex_);
        if (progress_) progress_->finish();
        progress_.reset();
    }
    std::string fw_failure() const {
        std::lock_guard lock(mutex_);
        return fw_failure_;
    }
    // Why the cable was lost. The transmitter releases a waiting send before it reports the
    // reason, so give the report a moment to arrive.
    std::string lost(std::chrono::milliseconds wait) const {
        std::unique_lock lock(mutex_);
        lost_cv_.wait_for(lock, wait, [this] { return !lost_.empty(); });
        return lost_;
    }

private:
    EventCallback event_cb_;
    std::array<int, 3> rgb_{-1, -1, -1};  // as a cancelled colour chooser: nothing is sent
    int white_ = 0;
    std::array<int, 2> tw_{0, 0};

    mutable std::mutex mutex_;
    mutable std::condition_variable lost_cv_;
    std::optional<FirmwareProgress> progress_;
    std::string fw_failure_;
    std::string lost_;
};

// What the command line asked for, filled by CLI11 and checked before any port is touched.
struct Request {
    std::string port;
    std::string target = "all";

    bool list_all = false;
    std::string mode;
    std::string led_mode;
    std::string rgb, white, tw;
    std::string address;
    std::string blackout;
    std::string tube_type;
    std::string firmware_file;
    bool fw_enter_bootloader = false;
    int bootloader_delay_ms = 2000;
    std::string decode_file;
};

// ---- decode ----------------------------------------------------------------------------------

// Prints one line per send found in raw line bytes as they are read, in bounded memory; true when
// every send was a valid frame and nothing else was there.
bool decode_stream(std::istream& in, std::ostream& out) {
    bool clean = true;
    LineDecoder decoder;
    const LineDecoder::Emit print = [&](const LineEvent& event) {
        if (!event.ok()) clean = false;
        out << one_line(describe_event(event)) << '\n';
    };
    std::array<char, 16384> chunk{};
    while (in) {
        in.read(chunk.data(), chunk.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), got), print);
    }
    decoder.finish(print);
    return clean;
}

// ---- commands that go on the line ------------------------------------------------------------

// One run on the line: the Communicator with the console view, connected, waiting sends on.
class Session {
public:
    explicit Session(const CompanionEnv& env)
        : comm_(
              [this] {
                  auto view = std::make_unique<ConsoleView>();
                  view_ = view.get();
                  return view;
              },
              [&env] {
                  return std::make_unique<Cable>(std::shared_ptr<PortEnumerator>(env.make_enumerator()),
                                                 env.make_port());
              }) {
        comm_.set_waiting_sends(true);
    }

    void connect(const std::string& requested) {
        std::string port = requested;
        if (port.empty()) {
            auto cables = comm_.cable().scan();
            if (cables.empty()) {
                throw RunFailure("no Config Cable found; name a port with -p (see: orven-dmx list --all)");
            }
            port = cables.front();
        }
        if (const ConnectResult opened = comm_.cable().connect(port); !opened) {
            throw RunFailure("cannot open port " + port + ": " + one_line(describe(opened)));
        }
    }

    // A command event, with waiting sends: true once its frames are on the wire.
    void event(const EventName& event, const EventArgs& args) {
        if (!comm_.ui_cb(std::string(event.name), args)) throw RunFailure(not_sent());
    }

    // A command without an event: the finished frame straight to the cable.
    void frame(const Frame& frame) {
        if (!comm_.cable().set_cmd_data_wait(frame)) throw RunFailure(not_sent());
    }

    Communicator& comm() { return comm_; }
    ConsoleView& view() { return *view_; }

    std::string not_sent() {
        std::string lost = view_->lost(std::chrono::milliseconds(500));
        if (!lost.empty()) return "write failed, the cable was lost: " + one_line(lost);
        return "the frame was not sent: the port is no longer open";
    }

private:
    ConsoleView* view_ = nullptr;
    Communicator comm_;
};

void run_firmware(const CompanionEnv& env, const Request& req, int target, std::ostream& err) {
    std::filesystem::path path(req.firmware_file);
    std::uintmax_t size = std::filesystem::file_size(path);

    Session session(env);
    session.connect(req.port);
    if (req.fw_enter_bootloader) {
        session.event(events::ENTER_BOOTLOADER, {target});
        std::this_thread::sleep_for(std::chrono::milliseconds(req.bootloader_delay_ms));
    }
    if (!env.err_is_terminal) {
        err << "firmware: sending " << size << " bytes from " << path.string() << '\n' << std::flush;
    }
    session.view().start_progress(err, env.err_is_terminal, size);
    bool ok = session.comm().update_firmware(target, path);
    session.view().end_progress();
    if (!ok) {
        std::string why = session.view().fw_failure();
        if (why.empty()) {
            why = session.not_sent() + "; the tubes stay in their bootloader and need the update again";
        }
        throw RunFailure("firmware transfer failed: " + one_line(why));
    }
}

}  // namespace

int run_companion(int argc, const char* const* argv, const CompanionEnv& env) {
    std::istream& in = env.in ? *env.in : std::cin;
    std::ostream& out = env.out ? *env.out : std::cout;
    std::ostream& err = env.err ? *env.err : std::cerr;
    auto error_line = [&](const std::string& message) {
        err << PROGRAM << ": " << one_line(message) << '\n' << std::flush;
    };

    Request req;
    CLI::App app{"Configures ORVEN DMX LED tubes through the Config Cable: every command is one DMX "
                 "frame on the line.",
                 std::string(PROGRAM)};
    app.set_version_flag("--version", std::string(APP_VERSION), "Print the version and exit");
    // At most one command; a missing one is reported below (an unknown word is then named by
    // the parser instead of "a subcommand is required").
    app.require_subcommand(0, 1);
    app.fallthrough();
    app.add_option("-p,--port", req.port,
                   "Serial port of the Config Cable (default: the first Config Cable found)");
    app.add_option("-t,--target", req.target, "Tube address 1..512, or all (default: all)");
    app.footer("Exit status: 0 when every frame is on the line, 1 when the port, the line or the "
               "transfer failed (or decode found a malformed frame), 2 for bad input.");

    auto* list = app.add_subcommand("list", "List Config Cables: device name, description, address (tab-separated)");
    list->add_flag("--all", req.list_all, "List every serial port, not only Config Cables");

    auto* mode = app.add_subcommand("mode", "Set the operating mode");
    mode->add_option("MODE", req.mode, "live, config or test")->required();

    auto* led = app.add_subcommand("led-mode", "Set the LED mode (a static mode first sends its colour)");
    led->add_option("NAME", req.led_mode, "LED mode name, quoted, e.g. \"RGBW (8Bit)\"")->required();
    auto* rgb = led->add_option("--rgb", req.rgb, "R,G,B colour (0..255 each) for the RGB/RGBW/RGBW_MIX static modes");
    auto* white = led->add_option("--white", req.white, "White level 0..255 for \"W (Static)\"");
    auto* tw = led->add_option("--tw", req.tw, "LEVEL,BALANCE (0..255 each) for \"TW (Static)\"");
    rgb->excludes(white)->excludes(tw);
    white->excludes(tw);
    led->footer("LED modes: " + quoted_list(offered_led_modes()));

    auto* address = app.add_subcommand("address", "Set the tube address");
    address->add_option("NEW", req.address, "New address 1..512")->required();
    auto* restore = app.add_subcommand("restore-address", "Restore the previous tube address");
    auto* blackout = app.add_subcommand("blackout", "Set the auto-blackout timeout");
    blackout->add_option("LABEL", req.blackout, "One of " + join(table_names(BLACKOUT_TIMEOUTS), ", "))->required();
    auto* restart = app.add_subcommand("restart", "Restart the tubes");
    auto* sync = app.add_subcommand("sync", "Synchronise the tubes");
    auto* factory = app.add_subcommand("factory-reset", "Reset the tubes to factory settings");
    auto* show_address = app.add_subcommand("show-address", "Make the tubes flash their address");
    auto* show_firmware = app.add_subcommand("show-firmware", "Make the tubes flash their firmware version");
    auto* tube_type = app.add_subcommand("tube-type", "Set the tube type");
    tube_type->add_option("NAME", req.tube_type, "One of " + quoted_list(table_names(TUBE_TYPES)))->required();
    auto* enter_bl = app.add_subcommand("enter-bootloader", "Put the tubes into their bootloader");
    auto* exit_bl = app.add_subcommand("exit-bootloader", "Leave the bootloader");

    auto* firmware = app.add_subcommand("firmware", "Stream a firmware file to tubes in their bootloader");
    firmware->add_option("FILE", req.firmware_file, "Firmware file, sent unchanged")->required();
    auto* fw_enter = firmware->add_flag("--enter-bootloader", req.fw_enter_bootloader,
                                        "Send Enter Bootloader first, then pause");
    firmware
        ->add_option("--bootloader-delay", req.bootloader_delay_ms,
                     "Pause after Enter Bootloader in milliseconds (default 2000)")
        ->check(CLI::Range(0, 600000))
        ->needs(fw_enter);

    auto* decode = app.add_subcommand("decode", "Decode raw line bytes (break byte + 513-byte frame per send)");
    decode->add_option("FILE", req.decode_file, "File of captured line bytes (default: standard input)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return EXIT_OK;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All) << std::flush;
        return EXIT_OK;
    } catch (const CLI::CallForVersion& v) {
        out << v.what() << '\n' << std::flush;
        return EXIT_OK;
    } catch (const CLI::ParseError& e) {
        error_line(e.what());
        return EXIT_BAD_INPUT;
    }

    try {
        if (list->parsed()) {
            auto ports = env.make_enumerator()->list_ports();
            for (const auto& p : ports) {
                if (!req.list_all && p.address.find("ORVEN") == std::string::npos) continue;
                out << one_line(p.name) << '\t' << one_line(p.description) << '\t' << one_line(p.address) << '\n';
            }
            out << std::flush;
            return EXIT_OK;
        }

        if (decode->parsed()) {
            bool clean = false;
            if (req.decode_file.empty() || req.decode_file == "-") {
                clean = decode_stream(in, out);
            } else {
                std::ifstream file(req.decode_file, std::ios::binary);
                if (!file) throw BadInput("cannot read " + req.decode_file);
                clean = decode_stream(file, out);
                if (file.bad()) throw BadInput("cannot read " + req.decode_file);
            }
            out << std::flush;
            return clean ? EXIT_OK : EXIT_FAILED;
        }

        // Everything below goes on the line: check all input first.
        const int target = parse_target(req.target);

        if (mode->parsed()) {
            if (!in_table(OPERATING_MODES, req.mode)) {
                throw BadInput("unknown mode \"" + req.mode + "\": expected live, config or test");
            }
            Session s(env);
            s.connect(req.port);
            const EventName event = req.mode == "live"     ? events::LIVE_MODE
                                    : req.mode == "config" ? events::CONFIG_MODE
                                                           : events::TEST_MODE;
            s.event(event, {target});
        } else if (led->parsed()) {
            const auto offered = offered_led_modes();
            if (std::find(offered.begin(), offered.end(), req.led_mode) == offered.end()) {
                throw BadInput("unknown LED mode \"" + req.led_mode + "\": expected one of " + quoted_list(offered));
            }
            const ColourKind kind = colour_kind(req.led_mode);
            const bool has_rgb = rgb->count() > 0, has_white = white->count() > 0, has_tw = tw->count() > 0;
            std::array<int, 3> rgb_value{-1, -1, -1};
            int white_value = 0;
            std::array<int, 2> tw_value{0, 0};
            auto misplaced = [&](std::string_view option) {
                throw BadInput(std::string(option) + " does not apply to LED mode \"" + req.led_mode + "\"");
            };
            if (has_rgb) {
                if (kind != ColourKind::rgb) misplaced("--rgb");
                rgb_value = parse_colour<3>("--rgb", req.rgb, "R,G,B");
            }
            if (has_white) {
                if (kind != ColourKind::white) misplaced("--white");
                white_value = parse_colour<1>("--white", req.white, "LEVEL")[0];
            }
            if (has_tw) {
                if (kind != ColourKind::tw) misplaced("--tw");
                tw_value = parse_colour<2>("--tw", req.tw, "LEVEL,BALANCE");
            }
            if ((kind == ColourKind::rgb && !has_rgb) || (kind == ColourKind::white && !has_white) ||
                (kind == ColourKind::tw && !has_tw)) {
                const char* option = kind == ColourKind::rgb ? "--rgb R,G,B"
                                     : kind == ColourKind::white ? "--white LEVEL"
                                                                 : "--tw LEVEL,BALANCE";
                throw BadInput("LED mode \"" + req.led_mode + "\" needs its colour: " + option);
            }
            Session s(env);
            s.view().set_colours(rgb_value, white_value, tw_value);
            s.connect(req.port);
            s.event(events::LED_MODE, {target, req.led_mode});
        } else if (address->parsed()) {
            const int new_address = parse_address(req.address);
            Session s(env);
            s.connect(req.port);
            s.event(events::TUBE_ADDRESS, {target, new_address});
        } else if (blackout->parsed()) {
            if (!in_table(BLACKOUT_TIMEOUTS, req.blackout)) {
                throw BadInput("unknown blackout timeout \"" + req.blackout + "\": expected one of " +
                               join(table_names(BLACKOUT_TIMEOUTS), ", "));
            }
            Session s(env);
            s.connect(req.port);
            s.event(events::AUTO_BLACKOUT, {target, req.blackout});
        } else if (tube_type->parsed()) {
            if (!in_table(TUBE_TYPES, req.tube_type)) {
                throw BadInput("unknown tube type \"" + req.tube_type + "\": expected one of " +
                               quoted_list(table_names(TUBE_TYPES)));
            }
            DmxConfigPacket packet(target);
            packet.set_tube_type(req.tube_type);
            const Frame frame = packet.get_message();
            Session s(env);
            s.connect(req.port);
            s.frame(frame);
        } else if (exit_bl->parsed()) {
            DmxConfigPacket packet(target);
            packet.exit_bootloader();
            const Frame frame = packet.get_message();
            Session s(env);
            s.connect(req.port);
            s.frame(frame);
        } else if (firmware->parsed()) {
            std::error_code ec;
            std::filesystem::path path(req.firmware_file);
            if (!std::filesystem::is_regular_file(path, ec)) {
                throw BadInput("firmware file not found: " + req.firmware_file);
            }
            if (!std::ifstream(path, std::ios::binary)) {
                throw BadInput("cannot read firmware file " + req.firmware_file);
            }
            run_firmware(env, req, target, err);
        } else {
            // Commands without arguments of their own.
            const std::array<std::pair<CLI::App*, EventName>, 7> simple{{
                {restore, events::RESTORE_TUBE_ADDRESS},
                {restart, events::RESTART},
                {sync, events::SYNC},
                {factory, events::FACTORY_RESET},
                {show_address, events::SIGNALIZE_ADDRESS},
                {show_firmware, events::SIGNALIZE_FIRMWARE},
                {enter_bl, events::ENTER_BOOTLOADER},
            }};
            auto it = std::find_if(simple.begin(), simple.end(), [](const auto& c) { return c.first->parsed(); });
            if (it == simple.end()) throw BadInput("no command given (see orven-dmx --help)");
            Session s(env);
            s.connect(req.port);
            s.event(it->second, {target});
        }
        return EXIT_OK;
    } catch (const BadInput& e) {
        error_line(e.what());
        return EXIT_BAD_INPUT;
    } catch (const RunFailure& e) {
        error_line(e.what());
        return EXIT_FAILED;
    } catch (const std::exception& e) {
        error_line(e.what());
        return EXIT_FAILED;
    }
}

}  // namespace orven
