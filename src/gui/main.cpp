// The window program: the Communicator runs the window and the cable until the user quits.
#include <exception>
#include <iostream>
#include <memory>

#include "app/communicator.h"
#include "gui/wx_ui.h"
#include "line/cable.h"
#include "line/device_events.h"
#include "line/port_enum.h"
#include "line/serial_port.h"

int main() {
    using namespace orven;
    try {
        Communicator communicator([] { return std::make_unique<WX_UI>(); },
                                  [] {
                                      return std::make_unique<Cable>(make_system_port_enumerator(),
                                                                     make_serial_port(),
                                                                     make_device_event_source());
                                  });
        communicator.run();
    } catch (const std::exception& error) {
        std::cerr << "orven-dmx-config: " << error.what() << std::endl;
        return 1;
    }
    std::cout << "Main Exit" << std::endl;
    return 0;
}
