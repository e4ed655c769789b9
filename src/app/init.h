#pragma once
// Version text and the web addresses fixed in the build.

#include <string>
#include <string_view>

#include "app/build_config.h"

namespace orven {

// The only version text of the tool: window title, about box, companion --version. It comes from
// the project version in CMakeLists.txt.
inline constexpr std::string_view APP_VERSION = ORVEN_APP_VERSION;

// http://<ORVEN_TOOLS_HOST>/ct/dmx/version.txt
extern const std::string UPDATE_URL;
// http://<ORVEN_TOOLS_HOST>/ct/dmx/help.html
extern const std::string HELP_URL;
// The maker's web site (about box, update hint).
extern const std::string WEBSITE_URL;

}  // namespace orven
