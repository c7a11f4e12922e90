#include "instance_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "test_support.h"

namespace kindra::shell {
namespace {

TEST(InstanceLock, SecondStartFindsTheRunningShellsAddress) {
  test::TempFolder folder;
  std::optional<InstanceLock> first(std::in_place, folder.path());
  ASSERT_TRUE(first->primary());

  InstanceLock starting(folder.path());
  EXPECT_FALSE(starting.primary());
  EXPECT_EQ(starting.runningAddress(), "") << "nothing is published while the first shell starts";

  first->publish("http://127.0.0.1:48331/");
  InstanceLock second(folder.path());
  EXPECT_FALSE(second.primary());
  EXPECT_EQ(second.runningAddress(), "http://127.0.0.1:48331/");

  // Once the first shell is gone the next start serves on its own.
  first.reset();
  InstanceLock next(folder.path());
  EXPECT_TRUE(next.primary());
}

TEST(InstanceLock, NeverHandsOnTheAddressOfAShellThatHasEnded) {
  test::TempFolder folder;
  // A shell that served on 48331 and ended without a word (killed, or the machine went down).
  std::ofstream(folder.path() / "shell.lock") << "http://127.0.0.1:48331/\n";

  InstanceLock first(folder.path());
  ASSERT_TRUE(first.primary());
  InstanceLock duringStartUp(folder.path());
  EXPECT_EQ(duringStartUp.runningAddress(), "") << "the old address must not be offered while the new shell starts";

  first.publish("http://127.0.0.1:48332/");
  EXPECT_EQ(InstanceLock(folder.path()).runningAddress(), "http://127.0.0.1:48332/");

  // Stopping: the address goes before the server does.
  first.withdraw();
  EXPECT_EQ(InstanceLock(folder.path()).runningAddress(), "");
}

TEST(InstanceLock, IgnoresAnythingButALoopbackAddress) {
  test::TempFolder folder;
  InstanceLock first(folder.path());
  ASSERT_TRUE(first.primary());
  for (const char* text : {"http://example.com/", "file:///etc/passwd", "http://127.0.0.1:48331/x", ""}) {
    std::ofstream(folder.path() / "shell.lock") << text << "\n";
    InstanceLock second(folder.path());
    EXPECT_EQ(second.runningAddress(), "") << text;
  }
}

}  // namespace
}  // namespace kindra::shell
