// The system's serial ports, listed through libserialport.

#include <libserialport.h>

#include "line/port_enum.h"

namespace orven {

namespace {

// Building a std::string from a null pointer is undefined, and libserialport returns null for
// details it lacks. The empty string given instead makes port_address_text() leave the field out.
std::string text_or_empty(const char* s) { return s ? std::string(s) : std::string(); }

PortIdentity identify(const sp_port* port) {
    PortIdentity id;
    switch (sp_get_port_transport(port)) {
        case SP_TRANSPORT_NATIVE:
            id.transport = PortIdentity::Transport::native;
            break;
        case SP_TRANSPORT_BLUETOOTH:
            id.transport = PortIdentity::Transport::bluetooth;
            id.bluetooth_address = text_or_empty(sp_get_port_bluetooth_address(port));
            break;
        case SP_TRANSPORT_USB: {
            id.transport = PortIdentity::Transport::usb;
            int vid = -1, pid = -1;
            // The ids go through locals and are copied only on SP_OK, so after a failed query `id`
            // keeps its -1 markers and the field is omitted.
            if (sp_get_port_usb_vid_pid(port, &vid, &pid) == SP_OK) {
                id.usb_vid = vid;
                id.usb_pid = pid;
            }
            int bus = -1, address = -1;
            if (sp_get_port_usb_bus_address(port, &bus, &address) == SP_OK) {
                id.usb_bus = bus;
                id.usb_address = address;
            }
            id.serial_number = text_or_empty(sp_get_port_usb_serial(port));
            id.manufacturer = text_or_empty(sp_get_port_usb_manufacturer(port));
            id.product = text_or_empty(sp_get_port_usb_product(port));
            break;
        }
    }
    return id;
}

class SystemPortEnumerator final : public PortEnumerator {
public:
    std::vector<PortInfo> list_ports() override {
        std::vector<PortInfo> result;
        sp_port** list = nullptr;
        // Nothing has been allocated for the caller when the listing fails, so this return may
        // skip the free below.
        if (sp_list_ports(&list) != SP_OK || list == nullptr) return result;
        // The list is a C allocation without a destructor. Catching here lets both the normal and
        // the failing path reach sp_free_port_list().
        try {
            // The array has no count; a null pointer marks its end.
            for (sp_port** p = list; *p != nullptr; ++p) {
                PortInfo info;
                info.name = text_or_empty(sp_get_port_name(*p));
                // A port without a name could not be opened, so it is not listed.
                if (info.name.empty()) continue;
                info.description = text_or_empty(sp_get_port_description(*p));
                info.address = port_address_text(identify(*p));
                result.push_back(std::move(info));
            }
        } catch (...) {
            result.clear();  // out of memory: an empty list, as for any enumeration failure
        }
        // Must come after the loop: the ports belong to the list, and `result` holds only copies
        // of their texts.
        sp_free_port_list(list);
        return result;
    }
};

}  // namespace

std::unique_ptr<PortEnumerator> make_system_port_enumerator() { return std::make_unique<SystemPortEnumerator>(); }

}  // namespace orven
