#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace kindra::shell {

InstanceLock::InstanceLock(const std::filesystem::path& dataFolder) : path_(dataFolder / "shell.lock") {
  // Close-on-exec: the browser child must not inherit the lock and keep it
  // after the shell is gone.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A lock file that cannot be made (read-only folder) leaves this shell on
  // its own, as before there was a lock.
  primary_ = fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  // What the file holds was written by a shell that has ended (the lock was free): a start that
  // came while this one is still opening its server must find nothing, not that old address.
  withdraw();
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

void InstanceLock::publish(const std::string& address) {
  if (!primary_ || fd_ < 0) return;
  const std::string line = address + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const auto written = ::pwrite(fd_, line.data(), line.size(), 0);
  }
}

void InstanceLock::withdraw() {
  if (!primary_ || fd_ < 0) return;
  [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
}

std::string InstanceLock::runningAddress() const {
  std::ifstream in(path_);
  std::string line;
  std::getline(in, line);
  // Only a loopback page address is trusted; anything else in the file is ignored.
  static const std::regex kAddress(R"(http://127\.0\.0\.1:[0-9]{1,5}/)");
  return std::regex_match(line, kAddress) ? line : std::string();
}

}  // namespace kindra::shell
