/*
 * Checks how the browser profile is prepared for the studio origin. applyStudioPreferences is run
 * on JSON objects directly to show what it changes and what it keeps. prepareBrowserProfile is run
 * on real temporary folders, where it writes "Default/Preferences" below the profile folder. Those
 * tests cover a missing file, content that cannot be used and is rewritten with one note, and a
 * profile path that is a regular file and gives an error.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "browser_profile.h"
#include "test_support.h"

namespace kindra::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempFolder;

// Has no trailing slash; the tests expect the clipboard exception key to be this origin followed
// by ",*".
const std::string kOrigin = "http://127.0.0.1:48331";

// json::parse throws on a missing or malformed file, so a test calling this fails if no valid file
// was written.
json readJson(const fs::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The studio origin starts with setting 2 and must end with 1 while keeping its last_modified. The
// other origin keeps 2, and unrelated members survive. exit_type is set to "Normal".
TEST(BrowserProfile, GrantsClipboardReadingAndKeepsOtherMembers) {
  json preferences = json::parse(R"({
    "browser": {"window_placement": {"left": 10}},
    "profile": {"name": "Person 1", "content_settings": {"exceptions": {
      "clipboard": {"https://elsewhere.example:443,*": {"setting": 2},
                    "http://127.0.0.1:48331,*": {"setting": 2, "last_modified": "1"}},
      "notifications": {"x,*": {"setting": 1}}}}}
  })");
  applyStudioPreferences(preferences, kOrigin, /*debug=*/false);

  const json& exceptions = preferences["profile"]["content_settings"]["exceptions"];
  EXPECT_EQ(exceptions["clipboard"]["http://127.0.0.1:48331,*"]["setting"], 1);
  EXPECT_EQ(exceptions["clipboard"]["http://127.0.0.1:48331,*"]["last_modified"], "1");
  EXPECT_EQ(exceptions["clipboard"]["https://elsewhere.example:443,*"]["setting"], 2);
  EXPECT_EQ(exceptions["notifications"]["x,*"]["setting"], 1);
  EXPECT_EQ(preferences["profile"]["name"], "Person 1");
  EXPECT_EQ(preferences["browser"]["window_placement"]["left"], 10);
  EXPECT_EQ(preferences["profile"]["exit_type"], "Normal");
}

// The second call reuses the same object, which shows that availability is overwritten on every
// call and not only set when absent.
TEST(BrowserProfile, DeveloperToolsOnlyInDebugMode) {
  json preferences = json::object();
  applyStudioPreferences(preferences, kOrigin, /*debug=*/false);
  EXPECT_EQ(preferences["devtools"]["availability"], 2);
  applyStudioPreferences(preferences, kOrigin, /*debug=*/true);
  EXPECT_EQ(preferences["devtools"]["availability"], 1);
}

// The "WebView2" folder does not exist beforehand, so the folders must be created; a clean write
// leaves no notes and an empty error.
TEST(BrowserProfile, WritesAMissingPreferencesFile) {
  TempFolder temp;
  const ProfileResult result = prepareBrowserProfile(temp.path() / "WebView2", kOrigin, false);
  EXPECT_TRUE(result.notes.empty());
  EXPECT_EQ(result.error, "");
  const json written = readJson(temp.path() / "WebView2" / "Default" / "Preferences");
  EXPECT_EQ(written["profile"]["content_settings"]["exceptions"]["clipboard"]["http://127.0.0.1:48331,*"]["setting"],
            1);
}

TEST(BrowserProfile, RewritesPreferencesThatAreNotUsable) {
  // The cases are truncated JSON, an array, a string and an empty file; each must give exactly one
  // note and a freshly written object.
  for (const char* content : {"{\"profile\": {", "[1, 2]", "\"text\"", ""}) {
    TempFolder temp;
    fs::create_directories(temp.path() / "Default");
    std::ofstream(temp.path() / "Default" / "Preferences") << content;

    const ProfileResult result = prepareBrowserProfile(temp.path(), kOrigin, false);
    EXPECT_EQ(result.notes.size(), 1u) << content;
    EXPECT_EQ(result.error, "") << content;
    const json written = readJson(temp.path() / "Default" / "Preferences");
    EXPECT_EQ(written["devtools"]["availability"], 2) << content;
  }
}

// The profile path is a regular file, so nothing can be created below it; the error is matched by
// substring only.
TEST(BrowserProfile, AnUnwritableProfileIsAnError) {
  TempFolder temp;
  std::ofstream(temp.path() / "file") << "x";
  const ProfileResult result = prepareBrowserProfile(temp.path() / "file", kOrigin, false);
  EXPECT_NE(result.error.find("could not write browser preferences"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace kindra::shell
