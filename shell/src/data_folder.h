// The per-user folder where the studio keeps its browser profile.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kindra::shell {

// Looks up an environment variable; empty when unset.
using EnvironmentGetter = std::function<std::string(const char* name)>;

// The process environment.
std::string processEnvironment(const char* name);

struct DataFolders {
  std::filesystem::path data;     // <base>/<appName>
  std::filesystem::path browser;  // <data>/WebView2
};

struct DataFolderResult {
  std::optional<DataFolders> folders;  // nullopt when nothing could be made
  std::vector<std::string> notes;      // why a place was passed over
  std::string error;                   // set with folders == nullopt
};

// The base is LOCALAPPDATA when set, else the user configuration folder
// ($XDG_CONFIG_HOME when absolute, else $HOME/.config). If that base is
// unusable, or the folder cannot be created or written there, the folder
// falls back to $HOME/.config/<appName>. Relative bases are never used, so
// nothing lands below the working folder. Both folders are created (0755).
DataFolderResult resolveDataFolders(const EnvironmentGetter& env, std::string_view appName);

}  // namespace kindra::shell
