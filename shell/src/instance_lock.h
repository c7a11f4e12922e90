// One shell per data folder. A second start must not open its own server on
// another port: another port is another origin, whose browser store is empty,
// and its browser would hand the window to the first shell's browser anyway.
// Instead it opens a window onto the address of the shell already running.
#pragma once

#include <filesystem>
#include <string>

namespace kindra::shell {

class InstanceLock {
 public:
  // Takes the lock file in `dataFolder` without waiting. When another shell
  // holds it, primary() is false and runningAddress() tells where that shell
  // serves (empty while it is still starting).
  explicit InstanceLock(const std::filesystem::path& dataFolder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool primary() const { return primary_; }
  // For the primary: records the page address for later starts.
  void publish(const std::string& address);
  // For the primary: empties the file (its server is about to stop, or not started yet).
  void withdraw();
  // For a secondary: the running shell's page address, read now.
  std::string runningAddress() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool primary_ = false;
};

}  // namespace kindra::shell
