#pragma once
// The window program's parts wired together, as main() runs them (and the tests drive them).

#include <memory>
#include <string>
#include <vector>

#include "app/communicator.h"
#include "app/journal.h"
#include "app/pacer.h"
#include "line/device_events.h"
#include "line/port_enum.h"
#include "line/serial_port.h"

namespace orven {

// A Communicator with the window (WX_UI) as its view and a cable whose port list is `system_ports`
// with the devices given with --port in front. The window's cable list describes each port from
// what the cable's last scan listed. Without a device-event source the cable list changes only
// when the user scans; without a pacer the real pauses are used; without a serial port the
// system's is used. Every frame is recorded in `journal` (the program's own is
// open_window_journal()); without one nothing is recorded.
std::unique_ptr<Communicator> make_window_program(const std::vector<std::string>& given_ports,
                                                  std::shared_ptr<PortEnumerator> system_ports,
                                                  std::unique_ptr<DeviceEventSource> device_events = nullptr,
                                                  std::unique_ptr<Pacer> pacer = nullptr,
                                                  std::unique_ptr<SerialPort> serial_port = nullptr,
                                                  std::shared_ptr<LineJournal> journal = nullptr);

// The window's journal, in the user's state folder.
std::shared_ptr<LineJournal> open_window_journal();

}  // namespace orven
