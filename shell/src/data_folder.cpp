/*
 * Chooses and creates the per-user data folder and its browser subfolder. resolveDataFolders
 * builds an ordered list of absolute candidate bases from the injected environment getter, then
 * tries each one with makeFolders. makeFolders mkdirs every level and then checks that the result
 * is a writable, searchable directory. The first base where both folders succeed wins; each
 * failure leaves a note, and when all fail the notes are joined into the error.
 */
#include "data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kindra::shell {
namespace fs = std::filesystem;
namespace {

// Creates `folder` and any missing parents with mode 0755. Returns an error
// text, empty on success.
std::string makeFolders(const fs::path& folder) {
  fs::path built;
  for (const auto& part : folder) {
    built /= part;
    // EEXIST is tolerated so existing levels, including "/", pass; whether the last level is
    // really a folder is checked after the loop.
    if (::mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) {
      return built.string() + ": " + std::strerror(errno);
    }
  }
  struct stat info {};
  // stat follows symlinks, so a link to a folder is accepted.
  if (::stat(folder.c_str(), &info) != 0) return folder.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return folder.string() + ": not a folder";
  // Write and search permission are both required to create entries inside the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return folder.string() + ": " + std::strerror(errno);
  return {};
}

std::optional<fs::path> absoluteOrNone(const std::string& value) {
  if (value.empty()) return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::string processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

DataFolderResult resolveDataFolders(const EnvironmentGetter& env, std::string_view appName) {
  DataFolderResult result;
  const std::string localAppData = env("LOCALAPPDATA");
  const auto home = absoluteOrNone(env("HOME"));
  // HOME/.config is only formed when HOME is absolute.
  const std::optional<fs::path> homeConfig = home ? std::optional(*home / ".config") : std::nullopt;

  std::vector<fs::path> bases;
  if (!localAppData.empty()) {
    if (auto base = absoluteOrNone(localAppData)) {
      bases.push_back(*base);
    } else {
      result.notes.push_back("LOCALAPPDATA \"" + localAppData + "\" is not an absolute path; not using it");
    }
  } else if (auto config = absoluteOrNone(env("XDG_CONFIG_HOME"))) {
    bases.push_back(*config);
  }
  // HOME/.config is always the last candidate, so it is tried after any primary base.
  if (homeConfig) bases.push_back(*homeConfig);

  if (bases.empty()) {
    result.error = "no folder for the studio's data: LOCALAPPDATA is not usable and HOME is not set to an absolute path";
    return result;
  }

  for (std::size_t i = 0; i < bases.size(); ++i) {
    // Equal adjacent bases are tried once, e.g. XDG_CONFIG_HOME=/home/u/.config with HOME=/home/u;
    // the list holds at most two entries.
    if (i > 0 && bases[i] == bases[i - 1]) continue;
    DataFolders folders{bases[i] / std::string(appName), bases[i] / std::string(appName) / "WebView2"};
    std::string problem = makeFolders(folders.data);
    // The browser folder is attempted only after the data folder succeeded.
    if (problem.empty()) problem = makeFolders(folders.browser);
    if (problem.empty()) {
      result.folders = folders;
      return result;
    }
    result.notes.push_back("cannot use the data folder " + folders.data.string() + " (" + problem + ")");
  }
  result.error = "cannot create a folder for the studio's data";
  // The error repeats every note, including any LOCALAPPDATA note.
  for (const auto& note : result.notes) result.error += "; " + note;
  return result;
}

}  // namespace kindra::shell
