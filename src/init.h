#pragma once
// Version text and the web addresses fixed in the build.

#include <string>
#include <string_view>

// The only version text of the tool: window title, about box, companion --version.
inline constexpr std::string_view APP_VERSION = "2.1";

// http://<ORVEN_TOOLS_HOST>/ct/dmx/version.txt
extern const std::string UPDATE_URL;
// http://<ORVEN_TOOLS_HOST>/ct/dmx/help.html
extern const std::string HELP_URL;
// The maker's web site (about box, update hint).
extern const std::string WEBSITE_URL;
