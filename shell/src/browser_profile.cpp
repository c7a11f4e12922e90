/*
 * Reads a browser profile's Preferences JSON, merges in the studio's members through
 * applyStudioPreferences, and writes the result back through a temporary file that is renamed over
 * the original. objectMember creates or repairs each level of a nested path in place: a non-object
 * value at a key is replaced, and sibling members stay. A missing file starts from an empty
 * object. An unreadable or non-object file also starts from an empty object and adds a note. A
 * failed write or rename sets the error and removes the temporary file.
 */
#include "browser_profile.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace kindra::shell {
namespace fs = std::filesystem;
namespace {

// Developer-tools availability values understood by the browser.
constexpr int kDevToolsAllowed = 1;
constexpr int kDevToolsDisallowed = 2;
// Content-setting value for "allow".
constexpr int kSettingAllow = 1;

// The member `key` of `parent` as an object, replacing anything else there.
nlohmann::json& objectMember(nlohmann::json& parent, const char* key) {
  // operator[] on a non-const json inserts a null member when the key is absent, and that null
  // then fails is_object like a string or array would.
  nlohmann::json& member = parent[key];
  if (!member.is_object()) member = nlohmann::json::object();
  return member;
}

}  // namespace

void applyStudioPreferences(nlohmann::json& preferences, const std::string& origin, bool debug) {
  // objectMember indexes by key, which a string or array top level would reject, so anything that
  // is not an object is replaced first.
  if (!preferences.is_object()) preferences = nlohmann::json::object();

  nlohmann::json& profile = objectMember(preferences, "profile");
  nlohmann::json& exceptions = objectMember(objectMember(profile, "content_settings"), "exceptions");
  nlohmann::json& grant = objectMember(objectMember(exceptions, "clipboard"), (origin + ",*").c_str());
  grant["setting"] = kSettingAllow;

  profile["exit_type"] = "Normal";
  profile["exited_cleanly"] = true;

  objectMember(preferences, "devtools")["availability"] = debug ? kDevToolsAllowed : kDevToolsDisallowed;
}

ProfileResult prepareBrowserProfile(const fs::path& browserFolder, const std::string& origin, bool debug) {
  ProfileResult result;
  auto& notes = result.notes;
  const fs::path folder = browserFolder / "Default";
  const fs::path file = folder / "Preferences";

  nlohmann::json preferences = nlohmann::json::object();
  std::error_code ec;
  // The error_code overload makes a failed existence check count as a missing file instead of
  // throwing.
  if (fs::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a parse error yields a discarded value rather than throwing, which the
    // next line checks.
    preferences = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (preferences.is_discarded() || !preferences.is_object()) {
      notes.push_back("browser preferences in " + file.string() + " were unreadable; writing fresh ones");
      preferences = nlohmann::json::object();
    }
  }

  applyStudioPreferences(preferences, origin, debug);

  // The error is ignored here; a folder that could not be made surfaces as the write failure
  // below.
  fs::create_directories(folder, ec);
  const fs::path temporary = folder / "Preferences.kindra-new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << preferences.dump();
    // Closing before the check makes a failure to flush buffered bytes count as a failed write.
    out.close();
    if (!out) {
      result.error = "could not write browser preferences to " + temporary.string();
      fs::remove(temporary, ec);
      return result;
    }
  }
  // The old Preferences is replaced only once the new text has been written in full, so a write
  // that fails partway leaves it intact.
  fs::rename(temporary, file, ec);
  if (ec) {
    result.error = "could not write browser preferences to " + file.string() + ": " + ec.message();
    fs::remove(temporary, ec);
  }
  return result;
}

}  // namespace kindra::shell
