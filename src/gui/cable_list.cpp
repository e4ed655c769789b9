#include "gui/cable_list.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace orven {

void PortDirectory::remember(const std::vector<PortInfo>& ports) {
    std::lock_guard lock(mutex_);
    ports_.clear();
    for (const PortInfo& port : ports) ports_.emplace(port.name, port);
}

std::optional<PortInfo> PortDirectory::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(name);
    if (it == ports_.end()) return std::nullopt;
    return it->second;
}

ListingEnumerator::ListingEnumerator(std::shared_ptr<PortEnumerator> system, std::vector<std::string> given,
                                     std::shared_ptr<PortDirectory> directory)
    : system_(std::move(system)), given_(std::move(given)), directory_(std::move(directory)) {}

std::vector<PortInfo> ListingEnumerator::list_ports() {
    std::vector<PortInfo> ports;
    for (const std::string& device : given_) {
        // The cable's filtered scan keeps ports whose address text names ORVEN: a device the user
        // named is taken for a Config Cable.
        ports.push_back({device, tr(GIVEN_PORT_DESCRIPTION), "ORVEN Config Cable given with --port"});
    }
    if (system_) {
        for (PortInfo& port : system_->list_ports()) {
            const bool given = std::find(given_.begin(), given_.end(), port.name) != given_.end();
            if (!given) ports.push_back(std::move(port));
        }
    }
    if (directory_) directory_->remember(ports);
    return ports;
}

namespace {

constexpr std::size_t MAX_DESCRIPTION = 48;
constexpr std::size_t MAX_NAME = 60;

}  // namespace

namespace {

// The serial number from a port's address text ("... SER=A12345 ..."), or empty.
std::string serial_number(const std::string& address) {
    std::size_t at = 0;
    while ((at = address.find("SER=", at)) != std::string::npos) {
        if (at == 0 || address[at - 1] == ' ') {
            const std::size_t begin = at + 4;
            const std::size_t end = address.find(' ', begin);
            return address.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        }
        at += 4;
    }
    return {};
}

}  // namespace

std::string cable_label(const std::string& name, const std::optional<PortInfo>& info) {
    constexpr std::string_view DEV = "/dev/";
    const std::string_view device =
        name.size() > DEV.size() && name.compare(0, DEV.size(), DEV) == 0 ? std::string_view(name).substr(DEV.size()) : name;
    // Any name a device may have is listed readably: escaped where it is not printable UTF-8.
    const std::string short_name = printable(device, MAX_NAME);
    if (!info) return short_name;

    std::string description = one_line(info->description, MAX_DESCRIPTION);
    // Native ports describe themselves by their own name: nothing to add.
    if (description == short_name || description == name) description.clear();
    const std::string serial = one_line(serial_number(info->address), MAX_DESCRIPTION);
    if (!serial.empty() && description.find(serial) == std::string::npos) {
        description += description.empty() ? serial : " (" + serial + ")";
    }
    return description.empty() ? short_name : short_name + " \u2014 " + description;
}

}  // namespace orven
