/*
 * Builds the addresses once during static initialisation, from a host macro and a site macro.
 */
#include "app/init.h"

namespace orven {

const std::string UPDATE_URL = std::string("http://") + ORVEN_TOOLS_HOST + "/ct/dmx/version.txt";
const std::string HELP_URL = std::string("http://") + ORVEN_TOOLS_HOST + "/ct/dmx/help.html";
const std::string WEBSITE_URL = ORVEN_WEBSITE;

}  // namespace orven
