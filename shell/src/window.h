// The studio's window: the system Chromium in app mode, run as a supervised
// child process.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data_folder.h"

namespace kindra::shell {

inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 900;
inline constexpr const char* kBrowserPath = "/usr/bin/chromium";

struct ScreenSize {
  int width;
  int height;
};

struct DisplayInfo {
  bool available = false;
  std::optional<ScreenSize> screen;  // unknown on Wayland or without libX11
  std::string reason;                // why no window can be shown
};

// Whether a window can be shown: DISPLAY or WAYLAND_DISPLAY is set and, for
// X, the display opens. Also reports the screen size when X tells it.
DisplayInfo probeDisplay(const EnvironmentGetter& env);

struct WindowLaunch {
  std::string address;                    // page address, "http://127.0.0.1:PORT/"
  std::filesystem::path browserFolder;    // the profile folder
  std::optional<ScreenSize> screen;       // centre the window when known
  std::string windowClass;                // X window class, for desktop integration
  bool runningAsRoot = false;
  // The page refuses the browser's own context menu unless its address says debug.
  bool debug = false;
};

// Command-line arguments for the browser (without the program name).
std::vector<std::string> browserArguments(const WindowLaunch& launch);

// The browser program: KINDRA_CHROMIUM when set (used by tests), else the
// system Chromium.
std::string browserProgram(const EnvironmentGetter& env);

// Blocks SIGINT, SIGTERM and SIGCHLD in the calling thread, so that they are
// taken only by the waits below. Call first in main, before any thread is
// started, so every thread inherits the mask.
void blockStopSignals();

enum class WindowEnd {
  Closed,        // the window was closed (the browser exited cleanly)
  Stopped,       // the shell was told to stop; the browser was ended
  NotAvailable,  // the browser could not be started
  Failed,        // the browser ended with an error after starting
};

struct WindowOutcome {
  WindowEnd end;
  std::string message;  // for NotAvailable and Failed
};

// Runs the browser with `arguments` in its own process group, its output
// going to `browserLog` (or to stderr when empty), and waits until it exits
// or SIGINT/SIGTERM arrives; in the latter case the whole group is ended.
// `pageWasRequested` tells whether the browser ever reached the server, which
// separates "could not start" from "failed later".
WindowOutcome runWindow(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& browserLog, const std::function<bool()>& pageWasRequested);

// Waits until SIGINT or SIGTERM arrives.
void waitForStopSignal();

}  // namespace kindra::shell
