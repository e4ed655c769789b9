// The window without a cable: the real program given orven-dmx monitor's virtual cable with
// --port, on an X server of its own, clicked through X, and the monitor's JSON lines showing the
// frames it sent.
#include <gtest/gtest.h>

#ifdef ORVEN_DMX_BIN

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/journal.h"
#include "app/sha256.h"
#include "monitor_run.h"
#include "private_display.h"
#include "protocol/dmx.h"
#include "window_rig.h"

// Last: Xlib's macros must not reach anything else.
#include "real_program.h"
#include "x11_input.h"

#include <X11/keysym.h>

using namespace orven;
using namespace gui_test;

namespace {

class VirtualCableTest : public WindowTestBase {};

wxPoint middle_in_window(wxWindow* control) {
    const wxPoint at = control->GetScreenPosition() - wxGetTopLevelParent(control)->GetScreenPosition();
    return at + wxPoint(control->GetSize().x / 2, control->GetSize().y / 2);
}

TEST_F(VirtualCableTest, TheRealWindowOnTheMonitorsVirtualCable) {
    PrivateDisplay server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/install-deps.sh installs it)";
    x11_windows::Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 not available";
    x11_input::XTest xtest;
    ASSERT_TRUE(xtest.ok()) << "libXtst not available";
    std::optional<x11_windows::XConnection> connection;
    {
        DisplayVariable on(server.name());
        connection.emplace(x);
    }
    const x11_windows::XConnection& display = *connection;
    ASSERT_NE(display.get(), nullptr) << "no X display";

    std::vector<wxPoint> presses;
    {
        auto replica = make_window();
        for (wxButton* button : {replica->bt_restart, replica->bt_sync, replica->bt_live_mode}) {
            presses.push_back(middle_in_window(button));
        }
    }

    MonitorRun monitor;
    const auto banner = monitor.wait_lines(1, std::chrono::seconds(10));
    ASSERT_FALSE(banner.empty());
    ASSERT_EQ(banner[0].rfind("virtual cable: /dev/pts/", 0), 0u) << banner[0];
    const std::string device = banner[0].substr(std::string("virtual cable: ").size());
    // Held open here too, to see when the window has connected: its port takes the device for
    // itself (exclusive mode), which a descriptor opened before can read.
    const int watch = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watch, 0);

    home.write_config("[SETTINGS]\nauto_scan = True\nauto_connect = True\n");
    // The journal in the test's HOME, where a user's goes without XDG_STATE_HOME.
    RealProgram program({"--port", device}, {{"GDK_CORE_DEVICE_EVENTS", "1"},
                                             {"DISPLAY", server.name()},
                                             {"XDG_STATE_HOME", std::nullopt}});
    ASSERT_TRUE(program.started());
    const Window window = program.wait_for_window(x, display.get(), "DMX Config Tool - V2.1");
    ASSERT_NE(window, 0u) << "the program's window did not appear";
    int exclusive = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((::ioctl(watch, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(watch);
    ASSERT_EQ(exclusive, 1) << "the window did not connect to the virtual cable";

    int left = 0, top = 0;
    ASSERT_TRUE(x11_input::origin(x, display.get(), window, left, top));
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        x11_input::click(xtest, x, display.get(), left + presses[i].x, top + presses[i].y);
        x11_input::park_pointer(xtest, x, display.get());
        lines = monitor.wait_lines(i + 2, std::chrono::seconds(5));
        ASSERT_EQ(lines.size(), i + 2) << "a click reached no monitor";
    }
    const char* expected[] = {
        R"("target": "all", "command": "restart_tube", "code": 32, "arguments": {})",
        R"("target": "all", "command": "sync_tube", "code": 33, "arguments": {})",
        R"("target": "all", "command": "set_operating_mode", "code": 17, "arguments": {"mode": "live"})",
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_NE(lines[i + 1].find("\"kind\": \"frame\""), std::string::npos) << lines[i + 1];
        EXPECT_NE(lines[i + 1].find(expected[i]), std::string::npos) << lines[i + 1];
    }

    x11_windows::send_delete_window(x, display.get(), window);
    EXPECT_TRUE(program.wait()) << "the program did not end within 10 s of closing its window";
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(monitor.interrupt(), 0);
    // The window's line settings were the cable's own: nothing reported, nothing but the frames.
    EXPECT_EQ(monitor.wait_lines(0, std::chrono::milliseconds(0)).size(), 1 + std::size(expected));

    // The window recorded each frame in the journal as the cable reported it on the wire.
    std::vector<JournalEntry> journal;
    const auto read = read_journal(home.dir() / ".local" / "state" / "orven", std::nullopt,
                                   [&](const JournalEntry& e) { journal.push_back(e); });
    ASSERT_TRUE(read) << read.words();
    ASSERT_EQ(journal.size(), std::size(expected));
    const std::uint8_t commands[] = {dmx_cmd::RESTART_TUBE, dmx_cmd::SYNC_TUBE, dmx_cmd::SET_OPERATING_MODE};
    for (std::size_t i = 0; i < journal.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(journal[i].program, "orven-dmx-config");
        EXPECT_EQ(journal[i].port, device);
        EXPECT_EQ(journal[i].outcome, SendReport::Outcome::sent);
        ASSERT_TRUE(journal[i].frame);
        EXPECT_EQ(journal[i].frame->target, ALL_TUBES);
        EXPECT_EQ(journal[i].frame->command, commands[i]);
    }
}

// The issue a technician has in a venue: the firmware update from the keyboard alone, in the real
// program on the monitor's virtual cable. Ctrl+U opens the assistant, Return starts, Alt+Y answers
// the question; Escape cancels part way; Alt+R retries; the monitor reports the whole file with the
// file's SHA-256, the cancelled transfer as abandoned; Alt+X sends Exit Bootloader.
TEST_F(VirtualCableTest, TheFirmwareAssistantsCancelAndRetryPutTheFilesSha256OnTheLine) {
    PrivateDisplay server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/install-deps.sh installs it)";
    x11_windows::Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 not available";
    std::optional<x11_windows::XConnection> connection;
    {
        DisplayVariable on(server.name());
        connection.emplace(x);
    }
    Display* display = connection->get();
    ASSERT_NE(display, nullptr);

    MonitorRun monitor;
    const auto banner = monitor.wait_lines(1, std::chrono::seconds(10));
    ASSERT_FALSE(banner.empty());
    const std::string device = banner[0].substr(std::string("virtual cable: ").size());
    const int watch = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::vector<std::uint8_t> image(64 * 40 + 9);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const std::filesystem::path file = home.dir() / "tube-2.1.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    home.write_config("[SETTINGS]\nauto_scan = True\nauto_connect = True\nfirmware_file = " + file.string() + "\n");

    RealProgram program({"--port", device}, {{"GDK_CORE_DEVICE_EVENTS", "1"}, {"DISPLAY", server.name()}});
    ASSERT_TRUE(program.started());
    const Window window = program.wait_for_window(x, display, "DMX Config Tool - V2.1");
    ASSERT_NE(window, 0u);
    // Connected once the port takes the device for itself (exclusive mode).
    int exclusive = 0;
    const auto connected_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((::ioctl(watch, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) &&
           std::chrono::steady_clock::now() < connected_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(watch);
    ASSERT_EQ(exclusive, 1) << "the window did not connect to the virtual cable";

    auto count = [](const std::vector<std::string>& lines, const std::string& part) {
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    };
    // Waits until the monitor has printed `n` lines holding `part`.
    auto wait_for = [&](const std::string& part, std::size_t n, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (count(monitor.wait_lines(0, std::chrono::milliseconds(0)), part) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    auto dialog = [&](const std::string& title) {
        return program.wait_for_window(x, display, title, std::chrono::seconds(10));
    };

    ASSERT_TRUE(x11_input::send_key(x, display, window, XK_u, ControlMask));
    const Window assistant = dialog("Update Firmware");
    ASSERT_NE(assistant, 0u) << "Ctrl+U opened no firmware assistant";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(x11_input::send_key(x, display, assistant, XK_Return, 0));
    const Window question = dialog("Warning");
    ASSERT_NE(question, 0u) << "Start asked nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(x11_input::send_key(x, display, question, XK_y, Mod1Mask));

    // Enter Bootloader, the wait, then a few chunks: Escape.
    ASSERT_TRUE(wait_for("\"command\": \"enter_bootloader\"", 1, std::chrono::seconds(10)));
    ASSERT_TRUE(wait_for("\"command\": \"set_update_data\"", 5, std::chrono::seconds(10)));
    ASSERT_TRUE(x11_input::send_key(x, display, assistant, XK_Escape, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t before_retry = count(monitor.wait_lines(0, std::chrono::milliseconds(0)), "\"set_update_data\"");
    EXPECT_LT(before_retry, 41u) << "the cancel stopped the transfer";

    // Alt+R once the cancel has been told (before, the key does nothing): a new size frame.
    bool retried = false;
    for (int i = 0; i < 20 && !retried; ++i) {
        ASSERT_TRUE(x11_input::send_key(x, display, assistant, XK_r, Mod1Mask));
        retried = wait_for("\"command\": \"set_update_filesize\"", 2, std::chrono::seconds(1));
    }
    ASSERT_TRUE(retried) << "Alt+R sent no new size frame";
    ASSERT_TRUE(wait_for("\"sha256\": \"" + sha256_hex(image) + "\"", 1, std::chrono::seconds(20)))
        << "the whole file, with its SHA-256, on the line";
    const std::vector<std::string> lines = monitor.wait_lines(0, std::chrono::milliseconds(0));
    EXPECT_EQ(count(lines, "\"kind\": \"firmware\""), 2u);
    EXPECT_EQ(count(lines, "\"abandoned\": \"replaced by a new size frame\""), 1u);
    EXPECT_EQ(count(lines, "\"command\": \"enter_bootloader\""), 1u) << "Retry sends no Enter Bootloader";

    // Alt+X once the assistant has the completion (before, the key does nothing): Exit Bootloader
    // on the line. Then Escape closes the assistant.
    bool left = false;
    for (int i = 0; i < 20 && !left; ++i) {
        ASSERT_TRUE(x11_input::send_key(x, display, assistant, XK_x, Mod1Mask));
        left = wait_for("\"command\": \"exit_bootloader\"", 1, std::chrono::seconds(1));
    }
    EXPECT_TRUE(left) << "Alt+X sent no Exit Bootloader";
    ASSERT_TRUE(x11_input::send_key(x, display, assistant, XK_Escape, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x11_windows::send_delete_window(x, display, window);
    EXPECT_TRUE(program.wait()) << "the program did not end after its window was closed";
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(monitor.interrupt(), 0);
}

}  // namespace

#endif
