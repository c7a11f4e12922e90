/*
 * Checks how resolveDataFolders chooses the data folder and its "WebView2" browser folder from a
 * fake environment. An absolute LOCALAPPDATA is tried first. Otherwise it uses an absolute
 * XDG_CONFIG_HOME, else HOME/.config. Relative or unusable choices fall back with a note, and when
 * nothing can be made the result has no folders and an error.
 */
#include <sys/stat.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "data_folder.h"
#include "test_support.h"

namespace kindra::shell {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Unset names read as the empty string, so these tests cannot tell an unset variable from an empty
// one; the map is moved into the lambda so it outlives this call.
EnvironmentGetter environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

// Puts a file where a folder is wanted, so creating anything below or at that path fails.
void makeRegularFile(const fs::path& path) { std::ofstream(path) << "not a folder"; }

// An absolute LOCALAPPDATA is used as is, the browser folder is created, and no notes are given.
TEST(DataFolder, UsesLocalAppDataWhenSet) {
  TempFolder temp;
  const auto result = resolveDataFolders(
      environment({{"LOCALAPPDATA", (temp.path() / "local").string()}, {"HOME", (temp.path() / "home").string()}}),
      "Kindra");
  ASSERT_TRUE(result.folders) << result.error;
  EXPECT_EQ(result.folders->data, temp.path() / "local" / "Kindra");
  EXPECT_EQ(result.folders->browser, temp.path() / "local" / "Kindra" / "WebView2");
  EXPECT_TRUE(fs::is_directory(result.folders->browser));
  EXPECT_TRUE(result.notes.empty());

  // umask can only be read by setting it, so it is set to 0 and restored at once. With a mask of
  // 022 the expected mode is 0755 & ~022 = 0755.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(result.folders->data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u & ~mask);
}

// In the first case an empty LOCALAPPDATA counts as unset. An absolute XDG_CONFIG_HOME replaces
// HOME/.config, and a relative one is ignored.
TEST(DataFolder, WithoutLocalAppDataUsesTheConfigurationFolder) {
  TempFolder temp;
  const std::string home = (temp.path() / "home").string();
  const struct {
    std::map<std::string, std::string> env;
    fs::path expected;
  } cases[] = {
      {{{"LOCALAPPDATA", ""}, {"HOME", home}}, temp.path() / "home" / ".config" / "Kindra"},
      {{{"XDG_CONFIG_HOME", (temp.path() / "xdg").string()}, {"HOME", home}}, temp.path() / "xdg" / "Kindra"},
      // A relative configuration folder would land below the working folder.
      {{{"XDG_CONFIG_HOME", "relative/config"}, {"HOME", home}}, temp.path() / "home" / ".config" / "Kindra"},
  };
  for (const auto& c : cases) {
    const auto result = resolveDataFolders(environment(c.env), "Kindra");
    ASSERT_TRUE(result.folders) << result.error;
    EXPECT_EQ(result.folders->data, c.expected);
  }
}

// A relative LOCALAPPDATA gives a note, and nothing is created below the working folder.
TEST(DataFolder, RelativeLocalAppDataIsNotUsed) {
  TempFolder temp;
  const auto result = resolveDataFolders(
      environment({{"LOCALAPPDATA", "somewhere"}, {"HOME", (temp.path() / "home").string()}}), "Kindra");
  ASSERT_TRUE(result.folders) << result.error;
  EXPECT_EQ(result.folders->data, temp.path() / "home" / ".config" / "Kindra");
  EXPECT_FALSE(result.notes.empty());
  EXPECT_FALSE(fs::exists(fs::current_path() / "somewhere" / "Kindra"));
}

// The wanted folder lies below a regular file, so making it fails; the single note names the path
// that failed.
TEST(DataFolder, FallsBackToTheHomeConfigurationWhenTheFolderCannotBeMade) {
  TempFolder temp;
  makeRegularFile(temp.path() / "file");
  const auto result = resolveDataFolders(environment({{"LOCALAPPDATA", (temp.path() / "file" / "below").string()},
                                                      {"HOME", (temp.path() / "home").string()}}),
                                         "Kindra");
  ASSERT_TRUE(result.folders) << result.error;
  EXPECT_EQ(result.folders->data, temp.path() / "home" / ".config" / "Kindra");
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_NE(result.notes[0].find("file/below"), std::string::npos) << result.notes[0];
}

// A file where the browser folder should be rejects the whole LOCALAPPDATA choice, not only the
// browser folder.
TEST(DataFolder, AFileInPlaceOfTheBrowserFolderIsNotUsed) {
  TempFolder temp;
  fs::create_directories(temp.path() / "local" / "Kindra");
  makeRegularFile(temp.path() / "local" / "Kindra" / "WebView2");
  const auto result = resolveDataFolders(
      environment({{"LOCALAPPDATA", (temp.path() / "local").string()}, {"HOME", (temp.path() / "home").string()}}),
      "Kindra");
  ASSERT_TRUE(result.folders) << result.error;
  EXPECT_EQ(result.folders->data, temp.path() / "home" / ".config" / "Kindra");
}

// In each case both candidates are unusable: below a file, the file itself, unset, empty or
// relative. Each must end with no folders and a non-empty error.
TEST(DataFolder, ReportsAnErrorWhenNothingCanBeMade) {
  TempFolder temp;
  makeRegularFile(temp.path() / "file");
  const struct {
    std::map<std::string, std::string> env;
  } cases[] = {
      {{{"LOCALAPPDATA", (temp.path() / "file" / "a").string()}, {"HOME", (temp.path() / "file" / "b").string()}}},
      {{{"HOME", (temp.path() / "file").string()}}},
      {{}},                                  // neither variable set
      {{{"LOCALAPPDATA", ""}, {"HOME", ""}}},  // both empty
      {{{"HOME", "relative/home"}}},
  };
  for (const auto& c : cases) {
    const auto result = resolveDataFolders(environment(c.env), "Kindra");
    // The streamed text is evaluated only when the expectation fails, that is when folders is set,
    // so the dereference is then valid.
    EXPECT_FALSE(result.folders) << result.folders->data;
    EXPECT_FALSE(result.error.empty());
  }
  // A relative HOME must not have created anything below the working folder.
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

}  // namespace
}  // namespace kindra::shell
