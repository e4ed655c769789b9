#pragma once
// The window program's parts wired together, as main() runs them (and the tests drive them).

#include <memory>
#include <string>
#include <vector>

#include "app/communicator.h"
#include "line/port_enum.h"

namespace orven {

// A Communicator with the window (WX_UI) as its view and a cable whose port list is `system_ports`
// with the devices given with --port in front. The window's cable list describes each port from
// what the cable's last scan listed.
std::unique_ptr<Communicator> make_window_program(const std::vector<std::string>& given_ports,
                                                  std::shared_ptr<PortEnumerator> system_ports,
                                                  Communicator::Timing timing = {});

}  // namespace orven
