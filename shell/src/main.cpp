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

}  // namespace

int main() {
  // Before any thread exists, so only the waits in the window code take them.
  blockStopSignals();

  StartedServer started = startAppServer(embeddedFiles(), appPort);
  if (!started.server) {
    logLine("cannot start the local server: " + started.error);
    return 2;
  }
  const std::string& address = started.address;

  // Any non-empty value, even "0", turns debugging on.
  const bool debug = !processEnvironment("TARNEL_DEBUG").empty();

  const DataFolderResult folders = resolveDataFolders(processEnvironment, appName);
  if (!folders.folders) {
    logLine(folders.error);  // already names every place that was tried
    finish(2);
  }
  for (const auto& note : folders.notes) logLine(note);
  const std::string origin = "http://127.0.0.1:" + std::to_string(started.server->port());
  for (const auto& note : prepareBrowserProfile(folders.folders->browser, origin, debug)) logLine(note);

  const DisplayInfo display = probeDisplay(processEnvironment);
  if (!display.available) {
    logLine(display.reason + " Open " + address + " in a browser.");
    waitForStopSignal();
    finish(0);
  }

  const WindowLaunch launch{address, folders.folders->browser, display.screen, std::string(appTitle),
                            geteuid() == 0};
  // The browser's own chatter goes to a log file unless debugging.
  const auto browserLog = debug ? std::filesystem::path() : folders.folders->data / "browser.log";
  const WindowOutcome outcome = runWindow(browserProgram(processEnvironment), browserArguments(launch), browserLog,
                                          [&] { return started.server->wasRequested(); });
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
