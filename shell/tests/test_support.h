// Helpers shared by the shell's tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "embedded_tree.h"

namespace kindra::shell::test {

// A tree of files held in memory, shaped like the embedded one.
class FixtureTree {
 public:
  explicit FixtureTree(std::map<std::string, std::string> files);
  std::span<const EmbeddedFile> files() const { return entries_; }

 private:
  std::map<std::string, std::string> contents_;
  std::vector<EmbeddedFile> entries_;
};

struct RawResponse {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

// Sends `request` as-is over a new TCP connection to 127.0.0.1:port and
// reads the answer until the server closes the connection.
RawResponse rawRequest(int port, const std::string& request);

// A fresh folder under the system temporary folder, removed on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A TCP socket listening on 127.0.0.1:port (no SO_REUSEADDR), or not, if the
// port could not be taken.
class PortBlocker {
 public:
  explicit PortBlocker(int port);
  ~PortBlocker();
  PortBlocker(const PortBlocker&) = delete;
  PortBlocker& operator=(const PortBlocker&) = delete;
  bool holds() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace kindra::shell::test
