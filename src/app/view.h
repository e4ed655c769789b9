#pragma once
// What the Communicator needs from a view (the window, the companion's console, a test's fake),
// and the command events a view raises.
//
// A command event is a name followed by its arguments. The names exist only as the constants in
// `events` below, each with the shape of its arguments, so a misspelt event does not compile.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orven {

using EventArg = std::variant<bool, int, std::string>;
using EventArgs = std::vector<EventArg>;
using EventCallback = std::function<void(const std::string& name, const EventArgs& args)>;

// The arguments an event carries. A target is an int: a tube address 1..512, or ALL_TUBES.
enum class ArgShape {
    flag,           // bool
    text,           // std::string
    target,         // target
    target_number,  // target, int
    target_text,    // target, std::string
};

struct EventName {
    std::string_view name;
    ArgShape shape;
};

// True when `args` has exactly the types `shape` asks for.
bool args_fit(ArgShape shape, const EventArgs& args);

namespace events {
inline constexpr EventName SCAN{"scan", ArgShape::flag};                            // auto_connect
inline constexpr EventName SCAN_ALL{"scan_all", ArgShape::flag};                    // auto_connect
inline constexpr EventName CONNECT{"connect", ArgShape::text};                      // port name
inline constexpr EventName LIVE_MODE{"live_mode", ArgShape::target};
inline constexpr EventName CONFIG_MODE{"config_mode", ArgShape::target};
inline constexpr EventName TEST_MODE{"test_mode", ArgShape::target};
inline constexpr EventName LED_MODE{"led_mode", ArgShape::target_text};             // LED mode name
inline constexpr EventName TUBE_ADDRESS{"tube_address", ArgShape::target_number};   // new address 1..512
inline constexpr EventName RESTART{"restart", ArgShape::target};
inline constexpr EventName SIGNALIZE_ADDRESS{"signalize_address", ArgShape::target};
inline constexpr EventName SYNC{"sync", ArgShape::target};
inline constexpr EventName SIGNALIZE_FIRMWARE{"signalize_firmware", ArgShape::target};
inline constexpr EventName AUTO_BLACKOUT{"auto_blackout", ArgShape::target_text};   // blackout label
inline constexpr EventName ENTER_BOOTLOADER{"enter_bootloader", ArgShape::target};
inline constexpr EventName START_FW_UPDATE{"start_fw_update", ArgShape::target_text};  // firmware file path
inline constexpr EventName RESTORE_TUBE_ADDRESS{"restore_tube_address", ArgShape::target};
inline constexpr EventName FACTORY_RESET{"factory_reset", ArgShape::target};

inline constexpr std::array<EventName, 17> ALL{
    SCAN,    SCAN_ALL,          CONNECT, LIVE_MODE,          CONFIG_MODE,   TEST_MODE,
    LED_MODE, TUBE_ADDRESS,     RESTART, SIGNALIZE_ADDRESS,  SYNC,          SIGNALIZE_FIRMWARE,
    AUTO_BLACKOUT, ENTER_BOOTLOADER, START_FW_UPDATE, RESTORE_TUBE_ADDRESS, FACTORY_RESET};
}  // namespace events

// Everything runs on the GUI thread except where a comment says otherwise.
class View {
public:
    virtual ~View() = default;

    // Stores the callback that receives command events.
    virtual void set_event_cb(EventCallback cb) = 0;
    // Runs the GUI until the user quits (may raise a scan first); returns afterwards.
    virtual void start() = 0;

    virtual void cable_scan_start() = 0;
    virtual void cable_scan_stop(const std::vector<std::string>& cables) = 0;
    virtual void cable_connected() = 0;
    virtual void cable_disconnected() = 0;

    // Modal; (r, g, b) each 0..255, or (-1, -1, -1) when cancelled.
    virtual std::array<int, 3> show_color_dialog_rgb() = 0;
    // Modal; white level 0..255.
    virtual int show_color_dialog_w() = 0;
    // Modal; (level, balance) each 0..255.
    virtual std::array<int, 2> show_color_dialog_tw() = 0;

    virtual void show_fw_update_dlg() = 0;
    // Progress 0..100. Called from the firmware worker thread.
    virtual void set_fw_update_progress(double value) = 0;
    // The firmware transfer ended early. Called from the firmware worker thread.
    virtual void fw_update_failed(const std::string& reason) = 0;
    // The cable was lost while connected (a write failed). Called from the transmitter thread.
    virtual void cable_lost(const std::string& reason) = 0;
};

}  // namespace orven
