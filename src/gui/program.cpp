/*
 * Builds the Communicator from two factories, one for the window and one for the cable, and passes
 * the pacer and the journal on as given. The two sides meet in one PortDirectory: the enumerator
 * the cable lists ports with and the window hold the same object.
 */
#include "gui/program.h"

#include "app/journal_files.h"
#include "gui/cable_list.h"
#include "gui/wx_ui.h"
#include "line/cable.h"
#include "line/serial_port.h"

namespace orven {

std::unique_ptr<Communicator> make_window_program(const std::vector<std::string>& given_ports,
                                                  std::shared_ptr<PortEnumerator> system_ports,
                                                  std::unique_ptr<DeviceEventSource> device_events,
                                                  std::unique_ptr<Pacer> pacer,
                                                  std::unique_ptr<SerialPort> serial_port,
                                                  std::shared_ptr<LineJournal> journal) {
    auto directory = std::make_shared<PortDirectory>();
    auto ports = std::make_shared<ListingEnumerator>(std::move(system_ports), given_ports, directory);
    // The factories are copyable functions called once: the event source and the port wait in shared
    // slots.
    auto events = std::make_shared<std::unique_ptr<DeviceEventSource>>(std::move(device_events));
    auto port = std::make_shared<std::unique_ptr<SerialPort>>(std::move(serial_port));
    return std::make_unique<Communicator>(
        [directory] {
            auto window = std::make_unique<WX_UI>();
            window->set_port_directory(directory);
            return window;
        },
        [ports, events, port] {
            // make_serial_port() runs only when the slot is null. A given port is moved out, which
            // leaves the slot null, so a second call would take the system's port instead.
            return std::make_unique<Cable>(ports, *port ? std::move(*port) : make_serial_port(), std::move(*events));
        },
        std::move(pacer), std::move(journal));
}

std::shared_ptr<LineJournal> open_window_journal() { return open_line_journal("orven-dmx-config"); }

}  // namespace orven
