// (in progress)
#include "serial_port.h"
// Both factories return an empty pointer, so test before dereferencing.
std::unique_ptr<PortEnumerator> make_system_port_enumerator() { return nullptr; }
std::unique_ptr<SerialPort> make_serial_port() { return nullptr; }
