// The rig window and the addressing assistant in the real program, from the keyboard alone, on
// orven-dmx monitor's virtual cable with simulated tubes: a 16-tube re-patch (one rotation through
// every tube, a static colour each) applied, cancelled half way without any collision, applied
// again from where the tubes are, ending with every simulated tube where the file says; and five
// Space presses in the assistant giving five set-address frames to all tubes, each followed by
// Signalize Address at its address.
#include <gtest/gtest.h>

#ifdef ORVEN_DMX_BIN

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "monitor_run.h"
#include "private_display.h"
#include "window_fixture.h"

// Last: Xlib's macros must not reach anything else.
#include "real_program.h"
#include "x11_input.h"

#include <X11/keysym.h>

using namespace orven;
using namespace gui_test;
using namespace std::chrono_literals;

namespace {

class VirtualCableRig : public WindowTestBase {
protected:
    // The X server, the monitor (with `tubes`), and the real program connected to its cable.
    bool start(const std::vector<std::string>& monitor_args) {
        server.emplace();
        if (server->name().empty()) return false;
        if (!x.ok()) return false;
        {
            DisplayVariable on(server->name());
            connection.emplace(x);
        }
        display = connection->get();
        monitor.emplace(monitor_args);
        const auto banner = monitor->wait_lines(1, 10s);
        if (banner.empty()) return false;
        const std::string device = banner[0].substr(std::string("virtual cable: ").size());
        const int watch = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (watch < 0) return false;
        home.write_config("[SETTINGS]\nauto_scan = True\nauto_connect = True\n");
        program.emplace(std::vector<std::string>{"--port", device},
                        std::vector<RealProgram::EnvChange>{{"GDK_CORE_DEVICE_EVENTS", "1"}, {"DISPLAY", server->name()}});
        window = program->wait_for_window(x, display, "DMX Config Tool - V2.1");
        int exclusive = 0;
        const auto by = std::chrono::steady_clock::now() + 10s;
        while ((::ioctl(watch, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) && std::chrono::steady_clock::now() < by) {
            std::this_thread::sleep_for(50ms);
        }
        ::close(watch);
        return window != 0 && exclusive == 1;
    }
    void TearDown() override {
        if (program && window != 0) {
            x11_windows::send_delete_window(x, display, window);
            EXPECT_TRUE(program->wait()) << "the program did not end after its window was closed";
        }
        WindowTestBase::TearDown();
    }
    Window dialog(const std::string& title) { return program->wait_for_window(x, display, title, 10s); }
    bool key(Window to, KeySym sym, unsigned state = 0) {
        const bool sent = x11_input::send_key(x, display, to, sym, state);
        std::this_thread::sleep_for(30ms);
        return sent;
    }
    // Types `text` (lower-case letters, digits, '/', '.', '-') on the keyboard, into the window
    // with the input focus.
    bool type(Window to, const std::string& text) {
        if (!test.ok()) return false;
        // Without a window manager the keyboard goes where the focus is set.
        if (auto focus = x.get<decltype(&XSetInputFocus)>("XSetInputFocus")) focus(display, to, RevertToParent, CurrentTime);
        for (char c : text) {
            KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
            if (c == '/') sym = XK_slash;
            if (c == '.') sym = XK_period;
            if (c == '-') sym = XK_minus;
            // At once, one after the other: the field takes them all before it looks for
            // completions of what is typed.
            if (!x11_input::press_key(test, x, display, sym)) return false;
        }
        return true;
    }
    // The monitor's JSON objects so far.
    std::vector<nlohmann::json> objects() {
        std::vector<nlohmann::json> out;
        for (const std::string& line : monitor->wait_lines(0, 0ms)) {
            if (line.rfind("{", 0) == 0) out.push_back(nlohmann::json::parse(line));
        }
        return out;
    }
    std::size_t count(const std::string& kind, const std::string& command = {}) {
        std::size_t n = 0;
        for (const auto& j : objects()) {
            if (j.at("kind") == kind && (command.empty() || j.value("command", "") == command)) ++n;
        }
        return n;
    }
    bool wait_count(std::size_t n, const std::string& kind, const std::string& command = {},
                    std::chrono::milliseconds timeout = 20s) {
        const auto by = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < by) {
            if (count(kind, command) >= n) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    std::optional<PrivateDisplay> server;
    x11_windows::Xlib x;
    x11_input::XTest test;
    std::optional<x11_windows::XConnection> connection;
    Display* display = nullptr;
    std::optional<MonitorRun> monitor;
    std::optional<RealProgram> program;
    Window window = 0;
};

}  // namespace

TEST_F(VirtualCableRig, ARepatchCancelledHalfWayAndAppliedAgainEndsWhereTheFileSaysWithNoCollision) {
    // 16 tubes at 1, 4, ... 46, each to the next one's address (the last to the first's): one
    // rotation through all of them; an LED mode each, three of them a white level (with its
    // half-second pause).
    const std::filesystem::path folder = "/tmp/orvenrig-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "repatch.csv").string();
    std::map<int, int> moves;  // from -> address
    {
        std::ofstream out(file);
        out << "address,from,label,tube_type,led_mode,white\n";
        for (int i = 0; i < 16; ++i) {
            const int from = 1 + 3 * i, to = 1 + 3 * ((i + 1) % 16);
            moves[from] = to;
            out << to << "," << from << ",tube " << i + 1 << ",rgbw,"
                << (i % 5 == 0 ? "w-static," + std::to_string(10 * i) : std::string("rgbw-8bit,")) << "\n";
        }
    }
    if (!start({"--tubes", file})) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no X server, libX11 or virtual cable here (scripts/install-deps.sh installs them)";
    }

    ASSERT_TRUE(key(window, XK_r, ControlMask));
    const Window rig = dialog("Rig");
    ASSERT_NE(rig, 0u) << "Ctrl+R opened no rig window";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(key(rig, XK_o, Mod1Mask));
    const Window chooser = dialog("Open Rig File");
    ASSERT_NE(chooser, 0u) << "Alt+O opened no file dialog";
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(type(chooser, file));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(key(chooser, XK_Return));
    ASSERT_NE(dialog("Rig \u2014 repatch.csv"), 0u) << "the file did not open";

    // 17 moves (16 and the spare address), then per tube its LED mode (and for three of them its
    // colour before it).
    const std::size_t planned = 17 + 16 + 3;
    const auto apply = [&] {
        ASSERT_TRUE(key(rig, XK_y, Mod1Mask));
        const Window question = dialog("Warning");
        ASSERT_NE(question, 0u) << "Apply asked nothing";
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(key(question, XK_y, Mod1Mask));
    };
    apply();
    // Cancel in the middle of the moves, between two frames.
    ASSERT_TRUE(wait_count(5, "frame")) << "the plan did not start";
    ASSERT_TRUE(key(rig, XK_Escape));
    std::this_thread::sleep_for(400ms);
    const std::size_t after_cancel = count("frame");
    EXPECT_LT(after_cancel, planned) << "the cancel stopped the plan";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count("frame"), after_cancel) << "nothing after the cancel";
    EXPECT_EQ(count("collision"), 0u);

    // Applied again: the window plans from where the tubes are now.
    bool again = false;
    for (int i = 0; i < 10 && !again; ++i) {
        apply();
        again = wait_count(after_cancel + 1, "frame", {}, 2s);
    }
    ASSERT_TRUE(again) << "Apply did not go on";
    std::this_thread::sleep_for(300ms);
    const auto by = std::chrono::steady_clock::now() + 20s;
    std::size_t seen = 0;
    while (std::chrono::steady_clock::now() < by) {
        const std::size_t now = count("frame");
        if (now == seen && now > after_cancel) {
            std::this_thread::sleep_for(700ms);
            if (count("frame") == now) break;
        }
        seen = now;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(count("collision"), 0u) << "no two simulated tubes ever on one address";

    // Every set-address replayed on the tubes where they started: each ends where the file says.
    std::map<int, int> at;  // tube (by its from) -> address now
    for (const auto& [from, to] : moves) at[from] = from;
    std::size_t settings = 0;
    for (const auto& j : objects()) {
        if (j.at("kind") != "frame") continue;
        ASSERT_TRUE(j.at("target").is_number()) << "never a frame to all tubes: " << j.dump();
        if (j.at("command") != "set_tube_address") {
            ++settings;
            continue;
        }
        const int target = j.at("target").get<int>(), address = j.at("arguments").at("address").get<int>();
        for (auto& [tube, now] : at) {
            if (now == target) now = address;
        }
    }
    for (const auto& [from, to] : moves) EXPECT_EQ(at[from], to) << "the tube that was at " << from;
    EXPECT_GE(count("frame", "set_led_output"), 16u) << "every tube's LED mode";
    EXPECT_GE(settings, 16u + 3);
    ASSERT_TRUE(key(rig, XK_Escape));  // Close: the table changed (its From column), so it asks
    if (const Window discard = dialog("Warning")) {
        std::this_thread::sleep_for(300ms);
        key(discard, XK_y, Mod1Mask);
    }
    std::this_thread::sleep_for(300ms);
    std::filesystem::remove_all(folder);
}

TEST_F(VirtualCableRig, FiveSpacesInTheAddressingAssistantGiveFiveAddresses) {
    if (!start({})) GTEST_SKIP() << "no X server, libX11 or virtual cable here (scripts/install-deps.sh installs them)";
    ASSERT_TRUE(key(window, XK_b, ControlMask));
    Window assistant = dialog("Address Tubes One by One");
    ASSERT_NE(assistant, 0u) << "Ctrl+B opened no addressing assistant";
    std::this_thread::sleep_for(300ms);
    for (int i = 1; i <= 5; ++i) {
        const auto n = static_cast<std::size_t>(i);
        // The large button takes Space only once the last tube's frames are out and the window
        // has heard so, which comes a moment after its last frame reached the monitor: a press
        // in between is ignored, as it is for a technician. Press again until the tube's
        // set-address is on the line; a press taken twice would show as a sixth address below.
        bool taken = false;
        for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
            ASSERT_TRUE(key(assistant, XK_space));
            taken = wait_count(n, "frame", "set_tube_address", 2s);
        }
        ASSERT_TRUE(taken) << "tube " << i << ": Space sent no set-address";
        ASSERT_TRUE(wait_count(n, "frame", "show_address", 5s)) << "tube " << i;
    }
    std::vector<int> given, shown;
    for (const auto& j : objects()) {
        if (j.at("kind") != "frame") continue;
        if (j.at("command") == "set_tube_address") {
            EXPECT_EQ(j.at("target"), "all");
            given.push_back(j.at("arguments").at("address").get<int>());
        }
        if (j.at("command") == "show_address") shown.push_back(j.at("target").get<int>());
    }
    EXPECT_EQ(given, (std::vector<int>{1, 4, 7, 10, 13}));
    EXPECT_EQ(shown, given);
    // Escape closes it once the last tube's frames are out and the window has heard so.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        ASSERT_TRUE(key(assistant, XK_Escape));
        const auto by = std::chrono::steady_clock::now() + 2s;
        while (!(closed = !x11_windows::viewable(x, display, assistant)) && std::chrono::steady_clock::now() < by) {
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_TRUE(closed) << "Escape did not close the assistant";
}

#endif
