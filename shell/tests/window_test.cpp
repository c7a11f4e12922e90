/*
 * Tests the shell's browser window: the arguments browserArguments builds from a WindowLaunch,
 * display probing and browser lookup through an injected environment getter, and runWindow running
 * a real child process. The runWindow tests stand small shell scripts in for the browser and pass
 * a callback that says whether the page was requested. Their fixture gives each test its own
 * temporary folder. It also sets the thread's signal mask to the shell's through blockStopSignals,
 * and restores the previous mask afterwards.
 */
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"
#include "window.h"

namespace kindra::shell {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

bool has(const std::vector<std::string>& args, const std::string& arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

bool hasPrefix(const std::vector<std::string>& args, const std::string& prefix) {
  // rfind with position 0 only matches at the start, so this is a starts-with test.
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
}

TEST(BrowserArguments, OpensTheAddressInAppModeWithItsOwnProfile) {
  const auto args = browserArguments({"http://127.0.0.1:48331/", "/data/Kindra/WebView2", std::nullopt, "Kindra", false});
  for (const char* expected :
       {"--app=http://127.0.0.1:48331/", "--user-data-dir=/data/Kindra/WebView2", "--window-size=1440,900",
        "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-features=Translate", "--class=Kindra"}) {
    EXPECT_TRUE(has(args, expected)) << expected;
  }
  EXPECT_FALSE(hasPrefix(args, "--window-position="));  // unknown screen: the browser places it
  EXPECT_FALSE(has(args, "--no-sandbox"));
}

TEST(BrowserArguments, TellsThePageAboutDebugModeInItsAddress) {
  WindowLaunch launch{"http://127.0.0.1:48331/", "/p", std::nullopt, "", false};
  EXPECT_TRUE(has(browserArguments(launch), "--app=http://127.0.0.1:48331/"));
  launch.debug = true;
  EXPECT_TRUE(has(browserArguments(launch), "--app=http://127.0.0.1:48331/?debug=1"));
}

TEST(BrowserArguments, CentresTheWindowOnAKnownScreen) {
  const struct {
    ScreenSize screen;
    const char* position;
  } cases[] = {
      {{1920, 1080}, "--window-position=240,90"},
      {{2560, 1440}, "--window-position=560,270"},
      {{1280, 800}, "--window-position=0,0"},  // smaller than the window
  };
  for (const auto& c : cases) {
    const auto args = browserArguments({"http://127.0.0.1:1/", "/p", c.screen, "", false});
    EXPECT_TRUE(has(args, c.position)) << c.position;
  }
}

TEST(BrowserArguments, DropsTheSandboxOnlyForRoot) {
  EXPECT_TRUE(has(browserArguments({"http://127.0.0.1:1/", "/p", std::nullopt, "", true}), "--no-sandbox"));
  EXPECT_FALSE(has(browserArguments({"http://127.0.0.1:1/", "/p", std::nullopt, "", false}), "--no-sandbox"));
}

// Absent names read as an empty string, so an unset variable and an empty one look the same to the
// code under test.
EnvironmentGetter environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

TEST(ProbeDisplay, NeedsADisplayThatOpens) {
  const DisplayInfo none = probeDisplay(environment({}));
  EXPECT_FALSE(none.available);
  EXPECT_FALSE(none.reason.empty());
  // Empty values count as no display at all.
  EXPECT_FALSE(probeDisplay(environment({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}})).available);
  EXPECT_TRUE(probeDisplay(environment({{"WAYLAND_DISPLAY", "wayland-0"}})).available);
}

TEST(BrowserProgram, IsTheSystemChromiumUnlessOverridden) {
  EXPECT_EQ(browserProgram(environment({})), "/usr/bin/chromium");
  EXPECT_EQ(browserProgram(environment({{"KINDRA_CHROMIUM", "/opt/x"}})), "/opt/x");
}

fs::path writeScript(const fs::path& path, const std::string& body) {
  // The shebang lets the script be executed directly, and owner_all supplies the execute bit it
  // needs.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Signals stay blocked in this thread for the test, as they are in the shell.
class RunWindow : public testing::Test {
 protected:
  void SetUp() override {
    sigset_t none;
    sigemptyset(&none);
    // The old mask is saved into saved_ before clearing, so TearDown can put it back after
    // blockStopSignals changes it.
    pthread_sigmask(SIG_SETMASK, &none, &saved_);
    blockStopSignals();
  }
  void TearDown() override { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

  TempFolder temp_;
  sigset_t saved_{};
};

TEST_F(RunWindow, ReportsTheOutcomeOfTheBrowserProcess) {
  const struct {
    std::string script;  // empty: the program does not exist
    bool pageRequested;
    WindowEnd end;
  } cases[] = {
      {"", false, WindowEnd::NotAvailable},
      {"exit 0", true, WindowEnd::Closed},
      {"exit 3", false, WindowEnd::NotAvailable},  // ended before ever loading the page
      {"exit 3", true, WindowEnd::Failed},
      {"kill -KILL $$", true, WindowEnd::Failed},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Each case gets its own script name.
    const fs::path script = temp_.path() / ("browser" + std::to_string(index++));
    const std::string program =
        c.script.empty() ? (temp_.path() / "absent").string() : writeScript(script, c.script).string();
    const WindowOutcome outcome =
        runWindow(program, {"--app=x"}, temp_.path() / "browser.log", [&] { return c.pageRequested; });
    EXPECT_EQ(outcome.end, c.end) << c.script;
    if (c.end == WindowEnd::NotAvailable) {
      EXPECT_NE(outcome.message.find("Install the chromium package"), std::string::npos) << outcome.message;
    }
  }
}

TEST_F(RunWindow, PassesArgumentsAndSendsOutputToTheLog) {
  const auto program = writeScript(temp_.path() / "echo", "echo \"$@\"; echo noise >&2");
  const WindowOutcome outcome = runWindow(program, {"--app=http://127.0.0.1:1/", "--a b"},
                                          temp_.path() / "browser.log", [] { return true; });
  EXPECT_EQ(outcome.end, WindowEnd::Closed);
  std::ifstream log(temp_.path() / "browser.log");
  std::stringstream text;
  text << log.rdbuf();
  // Standard output and standard error land in the same log, in order, and "--a b" stays a single
  // argument that echo prints as given.
  EXPECT_EQ(text.str(), "--app=http://127.0.0.1:1/ --a b\nnoise\n");
}

// A missing stat file means the process is reaped. Otherwise the state letter follows the last
// ')', since the command name may contain parentheses, and a zombie ('Z') also counts as gone.
bool processGone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST_F(RunWindow, StopSignalEndsTheBrowserAndItsChildren) {
  const fs::path pids = temp_.path() / "pids";
  // A browser stand-in with a child of its own; it ignores nothing.
  const auto program = writeScript(temp_.path() / "browser",
                                   "sleep 300 & echo \"$$ $!\" > '" + pids.string() + ".tmp'; mv '" + pids.string() +
                                       ".tmp' '" + pids.string() + "'; wait");
  const pthread_t self = pthread_self();
  // The stopper waits at most 3000 x 10 ms = 30 s for the pids file and then signals the test
  // thread regardless, so the test cannot hang; SIGTERM goes to this thread, where SetUp left it
  // blocked.
  std::thread stopper([&] {
    for (int i = 0; i < 3000 && !fs::exists(pids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pthread_kill(self, SIGTERM);
  });
  const WindowOutcome outcome = runWindow(program, {}, temp_.path() / "browser.log", [] { return true; });
  stopper.join();

  EXPECT_EQ(outcome.end, WindowEnd::Stopped);
  std::ifstream in(pids);
  std::string browser, child;
  in >> browser >> child;
  // Without both pids the checks below would look up an invalid /proc path.
  ASSERT_FALSE(child.empty());
  // SIGKILL takes effect asynchronously; wait for it to land.
  for (int i = 0; i < 1000 && !(processGone(browser) && processGone(child)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(processGone(browser));
  EXPECT_TRUE(processGone(child));
}

}  // namespace
}  // namespace kindra::shell
