// The system's serial ports on Windows: the devices of the Ports class (SetupAPI), each with its
// PortName, then any other port the serial device map in the registry names (modems, virtual
// ports), in that order.
//
// A port's hardware identification comes from the device tree (CfgMgr32): up from the port to the
// USB device it belongs to (a USB-serial chip's port is a child of the USB device, or of one of its
// interfaces), whose instance ID holds the vendor and product IDs and the serial number. The
// product and manufacturer texts are the device's own USB string descriptors, asked of the hub it
// is plugged into; the product text Windows kept from the bus is the fallback.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The GUIDs and property keys below are defined in this file.
#include <initguid.h>
// (setupapi.h, cfgmgr32.h and winioctl.h need the declarations of windows.h first)
#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>
#include <usbioctl.h>
#include <usbiodef.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "line/port_enum.h"
#include "line/win_text.h"
#include "line/windows_ids.h"

namespace orven {

namespace {

using win::narrow;

// A registry key, closed with its owner.
class Key {
public:
    explicit Key(HKEY key) : key_(key) {}
    ~Key() {
        if (valid()) ::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    bool valid() const { return key_ != nullptr && key_ != INVALID_HANDLE_VALUE; }
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

// A string value of a registry key; empty when missing or not a string.
std::wstring registry_string(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return {};
    return std::wstring(buffer.data());
}

// A text property of a device in a SetupAPI list; empty when it has none.
std::string device_text(HDEVINFO set, SP_DEVINFO_DATA* info, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;
    ::SetupDiGetDeviceRegistryPropertyW(set, info, property, &type, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (!::SetupDiGetDeviceRegistryPropertyW(set, info, property, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                             size, nullptr) ||
        type != REG_SZ)
        return {};
    return narrow(buffer.data());
}

// ---- the device tree ---------------------------------------------------------------------------

std::string instance_id(DEVINST node) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return narrow(id);
}

std::optional<DEVINST> parent_of(DEVINST node) {
    DEVINST parent = 0;
    if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return std::nullopt;
    return parent;
}

// A text property of a device node (Vista and later); empty when it has none.
std::string node_text(DEVINST node, const DEVPROPKEY& key) {
    DEVPROPTYPE type = 0;
    ULONG size = 0;
    if (::CM_Get_DevNode_PropertyW(node, &key, &type, nullptr, &size, 0) != CR_BUFFER_SMALL || size == 0) return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (::CM_Get_DevNode_PropertyW(node, &key, &type, reinterpret_cast<BYTE*>(buffer.data()), &size, 0) !=
            CR_SUCCESS ||
        type != DEVPROP_TYPE_STRING)
        return {};
    return narrow(buffer.data());
}

// The port of its hub a USB device is plugged into (its "address"), or nothing.
std::optional<ULONG> hub_port_of(DEVINST usb_device) {
    ULONG port = 0;
    ULONG size = sizeof port;
    ULONG type = 0;
    if (::CM_Get_DevNode_Registry_PropertyW(usb_device, CM_DRP_ADDRESS, &type, &port, &size, 0) != CR_SUCCESS ||
        port == 0)
        return std::nullopt;
    return port;
}

// The device path of a hub (its USB hub interface), for opening it.
std::wstring hub_path(DEVINST hub) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(hub, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    GUID hub_interface = GUID_DEVINTERFACE_USB_HUB;
    ULONG length = 0;
    if (::CM_Get_Device_Interface_List_SizeW(&length, &hub_interface, id, CM_GET_DEVICE_INTERFACE_LIST_PRESENT) !=
            CR_SUCCESS ||
        length <= 1)
        return {};
    std::vector<wchar_t> list(length, L'\0');
    if (::CM_Get_Device_Interface_ListW(&hub_interface, id, list.data(), length,
                                        CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS)
        return {};
    return std::wstring(list.data());  // the first path of the list
}

// An open hub, asked for the string descriptors of the device on one of its ports.
class Hub {
public:
    Hub(const std::wstring& path, ULONG port)
        : handle_(path.empty() ? INVALID_HANDLE_VALUE
                               : ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                               0, nullptr)),
          port_(port) {}
    ~Hub() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // The device's descriptor as the hub knows it.
    std::optional<USB_DEVICE_DESCRIPTOR> device_descriptor() const {
        if (handle_ == INVALID_HANDLE_VALUE) return std::nullopt;
        USB_NODE_CONNECTION_INFORMATION_EX info{};
        info.ConnectionIndex = port_;
        DWORD returned = 0;
        if (!::DeviceIoControl(handle_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, &info, sizeof info, &info,
                               sizeof info, &returned, nullptr) ||
            info.ConnectionStatus != DeviceConnected)
            return std::nullopt;
        return info.DeviceDescriptor;
    }

    // String descriptor `index` in the device's first language; empty when it has none.
    std::string string_descriptor(UCHAR index) const {
        if (index == 0 || handle_ == INVALID_HANDLE_VALUE) return {};
        if (!language_) {
            // String 0 lists the languages the device has its strings in.
            const std::wstring languages = raw_string(0, 0);
            language_ = languages.empty() ? USHORT{0x0409} : static_cast<USHORT>(languages[0]);
        }
        return narrow(raw_string(index, *language_));
    }

private:
    std::wstring raw_string(UCHAR index, USHORT language) const {
        // The request, then room for the descriptor the hub puts after it.
        constexpr std::size_t head = offsetof(USB_DESCRIPTOR_REQUEST, Data);
        std::vector<UCHAR> buffer(head + MAXIMUM_USB_STRING_LENGTH, 0);
        USB_DESCRIPTOR_REQUEST request{};
        request.ConnectionIndex = port_;
        request.SetupPacket.wValue = static_cast<USHORT>((USB_STRING_DESCRIPTOR_TYPE << 8) | index);
        request.SetupPacket.wIndex = language;
        request.SetupPacket.wLength = MAXIMUM_USB_STRING_LENGTH;
        std::memcpy(buffer.data(), &request, head);
        DWORD returned = 0;
        const DWORD size = static_cast<DWORD>(buffer.size());
        if (!::DeviceIoControl(handle_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer.data(), size,
                               buffer.data(), size, &returned, nullptr) ||
            returned < head + 2)
            return {};
        const UCHAR* descriptor = buffer.data() + head;
        const std::size_t length = descriptor[0];
        const std::size_t available = returned - head;
        if (descriptor[1] != USB_STRING_DESCRIPTOR_TYPE || length < 2 || length > available) return {};
        std::wstring text((length - 2) / 2, L'\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<wchar_t>(descriptor[2 + 2 * i] | (descriptor[3 + 2 * i] << 8));
        return text;
    }

    HANDLE handle_;
    ULONG port_;
    mutable std::optional<USHORT> language_;
};

// What the device tree tells about the port whose device node is `port_node`.
PortIdentity identify(DEVINST port_node) {
    PortIdentity id;
    const std::string own_id = instance_id(port_node);
    if (instance_id_on(own_id, "BTHENUM")) {
        id.transport = PortIdentity::Transport::bluetooth;
        id.bluetooth_address = bluetooth_address_of_instance_id(own_id);
        return id;
    }
    // Up to the USB device: the port itself (a CDC-ACM device), its parent (an FTDI chip's port),
    // or further up through a composite device's interface.
    std::optional<DEVINST> node = port_node;
    for (int depth = 0; node && depth < 6; ++depth, node = parent_of(*node)) {
        const std::optional<UsbInstanceId> usb = parse_usb_instance_id(instance_id(*node));
        if (!usb || usb->is_interface) continue;
        id.transport = PortIdentity::Transport::usb;
        id.usb_vid = usb->vid;
        id.usb_pid = usb->pid;
        id.serial_number = usb->serial_number;
        if (const auto port = hub_port_of(*node)) {
            if (const auto hub_node = parent_of(*node)) {
                const Hub hub(hub_path(*hub_node), *port);
                if (const auto descriptor = hub.device_descriptor()) {
                    id.manufacturer = hub.string_descriptor(descriptor->iManufacturer);
                    id.product = hub.string_descriptor(descriptor->iProduct);
                }
            }
        }
        if (id.product.empty()) id.product = node_text(*node, DEVPKEY_Device_BusReportedDeviceDesc);
        return id;
    }
    // A port on the mainboard or a card (ACPI, PCI): "native"; anything else stays unknown.
    if (instance_id_on(own_id, "ACPI") || instance_id_on(own_id, "PCI") || instance_id_on(own_id, "PNP") ||
        instance_id_on(own_id, "ROOT")) {
        id.transport = PortIdentity::Transport::native;
    }
    return id;
}

// ---- the lists ---------------------------------------------------------------------------------

void add_ports_class(std::vector<PortInfo>& result) {
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!::SetupDiEnumDeviceInfo(set, i, &info)) {
            if (::GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        const Key key(::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE));
        if (!key.valid()) continue;
        const std::string name = narrow(registry_string(key.get(), L"PortName"));
        if (!is_com_port_name(name)) continue;  // printer ports (LPT1) are in the class too
        PortInfo port;
        port.name = name;
        std::string description = device_text(set, &info, SPDRP_FRIENDLYNAME);
        if (description.empty()) description = device_text(set, &info, SPDRP_DEVICEDESC);
        port.description = without_port_suffix(description, name);
        port.address = port_address_text(identify(info.DevInst));
        result.push_back(std::move(port));
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

// The serial device map: every port a serial driver has made, whatever its device class.
void add_serial_map(std::vector<PortInfo>& result) {
    HKEY raw = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &raw) !=
        ERROR_SUCCESS)
        return;
    const Key key(raw);
    for (DWORD i = 0;; ++i) {
        wchar_t value_name[256] = {};
        DWORD name_length = static_cast<DWORD>(std::size(value_name));
        wchar_t data[256] = {};
        DWORD data_size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key.get(), i, value_name, &name_length, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &data_size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string name = narrow(data);
        if (!is_com_port_name(name)) continue;
        const bool listed = std::any_of(result.begin(), result.end(), [&](const PortInfo& p) { return p.name == name; });
        if (!listed) result.push_back(PortInfo{name, {}, {}});
    }
}

class SystemPortEnumerator final : public PortEnumerator {
public:
    std::vector<PortInfo> list_ports() override {
        std::vector<PortInfo> result;
        try {
            add_ports_class(result);
            add_serial_map(result);
        } catch (...) {
            result.clear();  // out of memory: an empty list, as for any enumeration failure
        }
        return result;
    }
};

}  // namespace

std::unique_ptr<PortEnumerator> make_system_port_enumerator() { return std::make_unique<SystemPortEnumerator>(); }

}  // namespace orven
