// Log lines go to stderr as bare text.
#pragma once

#include <string_view>

namespace kindra::shell {

void logLine(std::string_view text);

}  // namespace kindra::shell
