#include "window.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

extern char** environ;

namespace kindra::shell {
namespace {

// Time the browser gets to close after SIGTERM before it is killed.
constexpr int kBrowserCloseGraceSeconds = 10;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGCHLD);
  return set;
}

// Opens the X display named by DISPLAY and reads its screen size; `opened`
// tells whether the display could be opened at all. libX11 is loaded at run
// time: it is present wherever the browser runs (the browser needs it), and
// the build then needs no X development files.
std::optional<ScreenSize> queryXScreen(bool& opened) {
  opened = false;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (!x11) return std::nullopt;
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using DefaultScreen = int (*)(void*);
  using DisplayDimension = int (*)(void*, int);
  const auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  const auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  const auto screenOf = reinterpret_cast<DefaultScreen>(dlsym(x11, "XDefaultScreen"));
  const auto widthOf = reinterpret_cast<DisplayDimension>(dlsym(x11, "XDisplayWidth"));
  const auto heightOf = reinterpret_cast<DisplayDimension>(dlsym(x11, "XDisplayHeight"));
  std::optional<ScreenSize> size;
  if (open && close && screenOf && widthOf && heightOf) {
    if (void* display = open(nullptr)) {
      opened = true;
      const int screen = screenOf(display);
      size = ScreenSize{widthOf(display, screen), heightOf(display, screen)};
      close(display);
    }
  } else {
    opened = true;  // cannot tell; let the browser try
  }
  dlclose(x11);
  if (size && (size->width <= 0 || size->height <= 0)) size.reset();
  return size;
}

std::optional<int> exitStatusOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return std::nullopt;
}

std::string describeEnd(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return "exit status " + std::to_string(info.si_status);
  return std::string("signal ") + strsignal(info.si_status);
}

// Whether the child has ended, leaving it unreaped so its process group id
// stays reserved until the rest of the group is gone.
bool childEnded(pid_t child, siginfo_t& info) {
  std::memset(&info, 0, sizeof info);
  while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;
  }
  return info.si_pid == child;
}

// Waits for SIGCHLD until the child ends or the deadline passes.
bool awaitChild(pid_t child, siginfo_t& info, int seconds) {
  const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGCHLD);
    return s;
  }();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += seconds;
  while (!childEnded(child, info)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
      return false;
    }
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1000000000L;
    }
    sigtimedwait(&set, nullptr, &left);
  }
  return true;
}

// Ends what is left of the browser's process group, then reaps the browser.
void finishGroup(pid_t child) {
  kill(-child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

DisplayInfo probeDisplay(const EnvironmentGetter& env) {
  DisplayInfo info;
  const std::string x = env("DISPLAY");
  const bool wayland = !env("WAYLAND_DISPLAY").empty();
  if (!x.empty()) {
    bool opened = false;
    info.screen = queryXScreen(opened);
    info.available = opened || wayland;
    if (!info.available) info.reason = "The display " + x + " cannot be opened.";
  } else {
    info.available = wayland;
    if (!info.available) info.reason = "There is no display to open a window on.";
  }
  return info;
}

std::vector<std::string> browserArguments(const WindowLaunch& launch) {
  std::vector<std::string> args{
      "--app=" + launch.address + (launch.debug ? "?debug=1" : ""),
      "--user-data-dir=" + launch.browserFolder.string(),
      "--window-size=" + std::to_string(kWindowWidth) + "," + std::to_string(kWindowHeight),
  };
  if (launch.screen) {
    const int x = std::max(0, (launch.screen->width - kWindowWidth) / 2);
    const int y = std::max(0, (launch.screen->height - kWindowHeight) / 2);
    args.push_back("--window-position=" + std::to_string(x) + "," + std::to_string(y));
  }
  args.insert(args.end(), {
                              "--no-first-run",
                              "--no-default-browser-check",
                              "--disable-background-networking",
                              "--disable-component-update",
                              "--disable-sync",
                              "--disable-features=Translate",
                              // No desktop keyring prompt before the window shows.
                              "--password-store=basic",
                              // Native Wayland when there is one, else X.
                              "--ozone-platform-hint=auto",
                          });
  if (!launch.windowClass.empty()) args.push_back("--class=" + launch.windowClass);
  // The browser's sandbox refuses to run as root.
  if (launch.runningAsRoot) args.push_back("--no-sandbox");
  return args;
}

std::string browserProgram(const EnvironmentGetter& env) {
  std::string program = env("KINDRA_CHROMIUM");
  return program.empty() ? kBrowserPath : program;
}

void blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

WindowOutcome runWindow(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& browserLog, const std::function<bool()>& pageWasRequested) {
  const std::string notAvailable = "The browser engine is not available. Install the chromium package.";
  if (access(program.c_str(), X_OK) != 0) {
    return {WindowEnd::NotAvailable, notAvailable + " (" + program + ": " + std::strerror(errno) + ")"};
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);  // its own group, so it can be ended as a whole
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The browser inherits nothing but its standard streams; in particular not
  // the server's listening socket, which would keep the port taken if the
  // shell ended first.
  posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!browserLog.empty()) {
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, browserLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  }

  pid_t child = 0;
  const int failure = posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) {
    return {WindowEnd::NotAvailable, notAvailable + " (" + program + ": " + std::strerror(failure) + ")"};
  }

  const sigset_t set = stopSignals();
  siginfo_t ended{};
  while (!childEnded(child, ended)) {
    // SIGCHLD normally wakes this up; the timeout re-checks the child in case
    // a thread that does not block SIGCHLD took the signal instead.
    const timespec recheck{0, 500'000'000};
    const int sig = sigtimedwait(&set, nullptr, &recheck);
    if (sig == SIGINT || sig == SIGTERM) {
      // The browser process closes its own helpers; whatever is left of its
      // group afterwards is killed.
      kill(child, SIGTERM);
      awaitChild(child, ended, kBrowserCloseGraceSeconds);
      finishGroup(child);
      return {WindowEnd::Stopped, {}};
    }
  }
  finishGroup(child);

  if (exitStatusOf(ended) == 0) return {WindowEnd::Closed, {}};
  if (!pageWasRequested()) {
    return {WindowEnd::NotAvailable, notAvailable + " (" + program + " ended with " + describeEnd(ended) + ")"};
  }
  return {WindowEnd::Failed, "The browser window ended with " + describeEnd(ended) + "."};
}

void waitForStopSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  while (true) {
    const int sig = sigwaitinfo(&set, nullptr);
    if (sig == SIGINT || sig == SIGTERM) return;
  }
}

}  // namespace kindra::shell
