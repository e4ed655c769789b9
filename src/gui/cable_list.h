#pragma once
// What the window's cable list shows for each port, and where it learns it.
//
// The cable's scans report device names only. The window's port enumerator (ListingEnumerator)
// wraps the system's: it puts the devices given with --port ahead of the enumerated ports and
// remembers every port it listed in a PortDirectory, from which the window takes the description
// shown beside each device name ("ttyUSB0 — ORVEN Config Cable (A12345)").

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/words.h"
#include "line/port_enum.h"

namespace orven {

// The ports of the most recent listing, by device name. Written by the enumerator, read by the
// window; safe to share between threads.
class PortDirectory {
public:
    void remember(const std::vector<PortInfo>& ports);
    std::optional<PortInfo> find(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PortInfo> ports_;
};

// The description a port given with --port carries.
// (Shown in the window's language: tr.)
inline constexpr std::string_view GIVEN_PORT_DESCRIPTION = WORDS("given with --port");

// The system's port list with the --port devices in front. A given device is listed on every
// scan, the filtered one included (its address text marks it as a Config Cable); an enumerated
// port of the same name is not listed twice.
class ListingEnumerator : public PortEnumerator {
public:
    ListingEnumerator(std::shared_ptr<PortEnumerator> system, std::vector<std::string> given,
                      std::shared_ptr<PortDirectory> directory);
    std::vector<PortInfo> list_ports() override;

private:
    std::shared_ptr<PortEnumerator> system_;
    std::vector<std::string> given_;
    std::shared_ptr<PortDirectory> directory_;
};

// The entry of the cable list for a port: the device name without "/dev/", then " — " and the
// description with the serial number in brackets when there is one (on one line and printable,
// an overlong description cut). Just the short name when nothing more is known.
std::string cable_label(const std::string& name, const std::optional<PortInfo>& info);

}  // namespace orven
