// Build settings, passed in as compile definitions by CMake.
#pragma once

#include <string_view>

#ifndef KINDRA_APP_NAME
#error "KINDRA_APP_NAME must be defined by the build"
#endif
#ifndef KINDRA_APP_TITLE
#error "KINDRA_APP_TITLE must be defined by the build"
#endif
#ifndef KINDRA_APP_PORT
#error "KINDRA_APP_PORT must be defined by the build"
#endif

namespace kindra::shell {

// Name of the per-user data folder.
inline constexpr std::string_view appName = KINDRA_APP_NAME;
// Window title; the page's own <title> is what the window shows.
inline constexpr std::string_view appTitle = KINDRA_APP_TITLE;
// Preferred port as text; parsed (and checked) when the server starts.
inline constexpr std::string_view appPort = KINDRA_APP_PORT;

}  // namespace kindra::shell
