#include "gui/cable_list.h"

#include <algorithm>
#include <utility>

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
        ports.push_back({device, std::string(GIVEN_PORT_DESCRIPTION), "ORVEN Config Cable given with --port"});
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

}  // namespace

std::string line_for_window(std::string_view text, std::size_t max_bytes) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += (byte < 0x20 || byte == 0x7F) ? ' ' : c;
    }
    if (out.size() > max_bytes) {
        std::size_t cut = max_bytes;
        // Never split a UTF-8 sequence: back up to the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        out += "\u2026";
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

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
    const std::string short_name =
        name.size() > DEV.size() && name.compare(0, DEV.size(), DEV) == 0 ? name.substr(DEV.size()) : name;
    if (!info) return short_name;

    std::string description = line_for_window(info->description, MAX_DESCRIPTION);
    // Native ports describe themselves by their own name: nothing to add.
    if (description == short_name || description == name) description.clear();
    const std::string serial = line_for_window(serial_number(info->address), MAX_DESCRIPTION);
    if (!serial.empty() && description.find(serial) == std::string::npos) {
        description += description.empty() ? serial : " (" + serial + ")";
    }
    return description.empty() ? short_name : short_name + " \u2014 " + description;
}

}  // namespace orven
