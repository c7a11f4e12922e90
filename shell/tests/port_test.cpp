/*
 * Tests port parsing and how the server picks its listening port. It holds a run of consecutive
 * free ports at a random base so that taken ports can be staged. The server must move to the next
 * port when the preferred one is taken, and let the system choose once the whole run is taken. It
 * must also refuse sockets that ask to share its port and get the same port back after a restart.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "server.h"
#include "test_support.h"

namespace kindra::shell {
namespace {

using test::FixtureTree;
using test::PortBlocker;
using test::rawRequest;

// Only trimmed plain decimal text from 1025 to 65499 is accepted. Bounds just outside (1024,
// 65500), signs, hex, inner spaces and overflowing text all give kDefaultPort.
TEST(ParsePort, ReadsTrimmedDecimalWithinRange) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {" 48331 ", 48331}, {"48331", 48331}, {"\t1025\n", 1025}, {"65499", 65499},
      {"1024", kDefaultPort}, {"65500", kDefaultPort}, {"abc", kDefaultPort}, {"", kDefaultPort},
      {"  ", kDefaultPort}, {"4833a", kDefaultPort}, {"48 331", kDefaultPort}, {"-48331", kDefaultPort},
      {"+48331", kDefaultPort}, {"0x1f00", kDefaultPort}, {"99999999999999999999", kDefaultPort},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePort(c.text), c.expected) << '"' << c.text << '"';
}

// Eight consecutive free ports from a random high base, held until released.
struct HeldPorts {
  // Stays 0 when no run of free ports was found; the tests check for that first.
  int base = 0;
  // Each blocker holds its port until it is destroyed, so resizing or clearing the vector frees
  // ports from the end.
  std::vector<std::unique_ptr<PortBlocker>> blockers;
};

// Tries up to 100 random bases and stops filling a run at the first port that cannot be held. A
// run counts only when all kPortAttempts ports from the base are held; otherwise an empty result
// is returned and a failure is added.
HeldPorts holdEightPorts() {
  std::mt19937 random(std::random_device{}());
  // Below the range the system hands out for outgoing and port-0 sockets.
  std::uniform_int_distribution<int> pick(20000, 32000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    HeldPorts held;
    held.base = pick(random);
    for (int i = 0; i < kPortAttempts; ++i) {
      auto blocker = std::make_unique<PortBlocker>(held.base + i);
      if (!blocker->holds()) break;
      held.blockers.push_back(std::move(blocker));
    }
    if (held.blockers.size() == static_cast<std::size_t>(kPortAttempts)) return held;
  }
  ADD_FAILURE() << "found no eight free consecutive ports";
  return {};
}

const FixtureTree& tree() {
  static const FixtureTree fixture(std::map<std::string, std::string>{{"/index.html", "<!doctype html><title>Kindra</title>"}});
  return fixture;
}

// resize(1) frees every port but the base, so the server must take base + 1 and log that the
// preferred port was taken.
TEST(OpenListener, MovesToTheNextPortWhenThePreferredIsTaken) {
  HeldPorts held = holdEightPorts();
  ASSERT_NE(held.base, 0);
  held.blockers.resize(1);  // keep only the preferred port taken

  // stderr is captured to check the text the server logs about moving to the next port.
  testing::internal::CaptureStderr();
  // Appended rather than " " + …: GCC 12 warns falsely (-Wrestrict) on that form.
  std::string padded = " ";
  padded += std::to_string(held.base) + " ";
  AppServer server(tree().files(), padded);
  const std::string log = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ(server.port(), held.base + 1);
  EXPECT_NE(log.find("port " + std::to_string(held.base) + " was taken; serving on " +
                     std::to_string(held.base + 1)),
            std::string::npos)
      << log;
}

// With all kPortAttempts ports held, the server must end up on a system-chosen port outside the
// run and still answer requests.
TEST(OpenListener, LetsTheSystemPickWhenAllEightAreTaken) {
  const HeldPorts held = holdEightPorts();
  ASSERT_NE(held.base, 0);

  testing::internal::CaptureStderr();
  AppServer server(tree().files(), std::to_string(held.base));
  testing::internal::GetCapturedStderr();

  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_GT(server.port(), 0);
  EXPECT_TRUE(server.port() < held.base || server.port() >= held.base + kPortAttempts) << server.port();
  EXPECT_EQ(rawRequest(server.port(), "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status, 200);
}

// All ports are freed so the server takes the base. A second socket then asks for both
// SO_REUSEADDR and SO_REUSEPORT, and it must still fail to bind or listen.
TEST(OpenListener, NoOtherSocketCanShareTheServersPort) {
  HeldPorts held = holdEightPorts();
  ASSERT_NE(held.base, 0);
  held.blockers.clear();
  AppServer server(tree().files(), std::to_string(held.base));
  ASSERT_EQ(server.port(), held.base);

  // A socket asking for port sharing must still be refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(held.base));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool shared =
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0;
  close(fd);
  EXPECT_FALSE(shared);
}

// The inner block ends the first server before the second starts on the same port text; the second
// must get the base again despite the closed connection left over.
TEST(OpenListener, ARestartGetsTheSamePortBack) {
  HeldPorts held = holdEightPorts();
  ASSERT_NE(held.base, 0);
  held.blockers.clear();
  {
    AppServer first(tree().files(), std::to_string(held.base));
    ASSERT_EQ(first.port(), held.base);
    // The server closes this connection first, leaving it in TIME_WAIT.
    EXPECT_EQ(rawRequest(first.port(), "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status, 200);
  }
  AppServer second(tree().files(), std::to_string(held.base));
  EXPECT_EQ(second.port(), held.base);
}

// The address is the loopback URL with the chosen port and a trailing slash.
TEST(StartAppServer, GivesThePageAddress) {
  HeldPorts held = holdEightPorts();
  ASSERT_NE(held.base, 0);
  held.blockers.clear();
  const StartedServer started = startAppServer(tree().files(), std::to_string(held.base));
  ASSERT_TRUE(started.server) << started.error;
  EXPECT_EQ(started.address, "http://127.0.0.1:" + std::to_string(held.base) + "/");
}

}  // namespace
}  // namespace kindra::shell
