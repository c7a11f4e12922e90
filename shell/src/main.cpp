// The studio's desktop shell: serves the embedded page on 127.0.0.1 and shows
// it in a browser window, running until the window closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_settings.h"
#include "browser_profile.h"
#include "data_folder.h"
#include "embedded_tree.h"
#include "instance_lock.h"
#include "log.h"
#include "server.h"
#include "window.h"

using namespace kindra::shell;

namespace {

// Ends the process once the server runs. The server goes with the process:
// an orderly stop would wait for idle keep-alive connections to time out.
[[noreturn]] void finish(int status) {
  std::fflush(stderr);
  std::_Exit(status);
}

// Another shell already serves this data folder: open a window onto its
// address (the browser hands it to the running one) instead of a second server.
[[noreturn]] void joinRunningShell(const InstanceLock& lock, const DataFolders& folders, bool debug) {
  std::string address;
  // The running shell publishes its address once its server is up.
  for (int attempt = 0; attempt < 50 && address.empty(); ++attempt) {
    address = lock.runningAddress();
    if (address.empty()) ::usleep(100'000);
  }
  if (address.empty()) {
    logLine("Another Kindra is starting for this user but has not opened its server; try again in a moment.");
    finish(1);
  }
  const DisplayInfo display = probeDisplay(processEnvironment);
  if (!display.available) {
    logLine("Kindra is already running. Open " + address + " in a browser.");
    finish(0);
  }
  const WindowLaunch launch{address, folders.browser, display.screen, std::string(appTitle), geteuid() == 0, debug};
  const WindowOutcome outcome = runWindow(browserProgram(processEnvironment), browserArguments(launch),
                                          folders.data / "browser.log", [] { return false; });
  if (outcome.end == WindowEnd::NotAvailable || outcome.end == WindowEnd::Failed) {
    logLine(outcome.message);
    finish(2);
  }
  finish(0);
}

}  // namespace

int main() {
  // Before any thread exists, so only the waits in the window code take them.
  blockStopSignals();

  // Any non-empty value, even "0", turns debugging on.
  const bool debug = !processEnvironment("TARNEL_DEBUG").empty();

  const DataFolderResult folders = resolveDataFolders(processEnvironment, appName);
  if (!folders.folders) {
    logLine(folders.error);  // already names every place that was tried
    return 2;
  }
  for (const auto& note : folders.notes) logLine(note);

  InstanceLock instance(folders.folders->data);
  if (!instance.primary()) joinRunningShell(instance, *folders.folders, debug);

  StartedServer started = startAppServer(embeddedFiles(), appPort);
  if (!started.server) {
    logLine("cannot start the local server: " + started.error);
    return 2;
  }
  const std::string& address = started.address;
  instance.publish(address);

  const DisplayInfo display = probeDisplay(processEnvironment);
  if (!display.available) {
    logLine(display.reason + " Open " + address + " in a browser.");
    waitForStopSignal();
    instance.withdraw();
    finish(0);
  }

  const std::string origin = "http://127.0.0.1:" + std::to_string(started.server->port());
  const ProfileResult profile = prepareBrowserProfile(folders.folders->browser, origin, debug);
  for (const auto& note : profile.notes) logLine(note);
  if (!profile.error.empty()) {
    // Without its settings the window would not honour the debug switch.
    logLine(profile.error);
    instance.withdraw();
    finish(1);
  }

  const WindowLaunch launch{address, folders.folders->browser, display.screen, std::string(appTitle),
                            geteuid() == 0, debug};
  // The browser's own chatter goes to a log file unless debugging.
  const auto browserLog = debug ? std::filesystem::path() : folders.folders->data / "browser.log";
  const WindowOutcome outcome = runWindow(browserProgram(processEnvironment), browserArguments(launch), browserLog,
                                          [&] { return started.server->wasRequested(); });
  instance.withdraw();
  switch (outcome.end) {
    case WindowEnd::Closed:
    case WindowEnd::Stopped:
      finish(0);
    case WindowEnd::NotAvailable:
      logLine(outcome.message);
      finish(2);
    case WindowEnd::Failed:
      logLine(outcome.message);
      finish(1);
  }
  finish(1);
}
