// The monitor's virtual cable on Windows: there is none. Windows has no pseudo-terminals a serial
// program could open as a COM port.

#include "cli/platform.h"

namespace orven {

CompanionResult<std::unique_ptr<VirtualCable>> open_virtual_cable() {
    return bad_input("monitor --pty is not available on Windows (it has no pseudo-terminals); monitor FILE decodes "
                     "a capture");
}

}  // namespace orven
