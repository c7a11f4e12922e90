// Settings written into the browser profile before the window opens.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kindra::shell {

// Sets the studio's members in a profile's Preferences document, keeping
// every other member:
//  - clipboard reading is allowed for `origin` ("http://127.0.0.1:PORT")
//    without a prompt;
//  - developer tools are allowed only in debug mode;
//  - the last session counts as ended cleanly, so no restore prompt appears.
void applyStudioPreferences(nlohmann::json& preferences, const std::string& origin, bool debug);

struct ProfileResult {
  std::vector<std::string> notes;  // log lines: what was repaired on the way
  std::string error;               // set when the settings could not be written
};

// Reads <browserFolder>/Default/Preferences (missing or unreadable counts as
// empty), applies the studio's members and writes it back. A profile whose
// settings cannot be written is an error: the window would open with
// developer tools the studio had not allowed.
ProfileResult prepareBrowserProfile(const std::filesystem::path& browserFolder, const std::string& origin,
                                    bool debug);

}  // namespace kindra::shell
