#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kindra::shell::test {

FixtureTree::FixtureTree(std::map<std::string, std::string> files) : contents_(std::move(files)) {
  for (const auto& [path, content] : contents_) {
    // Entries point at the bytes of the strings held in contents_, not at the argument, so they
    // stay valid only while this object lives.
    entries_.push_back({path, reinterpret_cast<const unsigned char*>(content.data()), content.size()});
  }
}

namespace {
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}
}  // namespace

RawResponse rawRequest(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const sockaddr_in address = loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("connect failed");
  }
  for (std::size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL turns a peer that closed early into an error return instead of a SIGPIPE to the
    // test process; on failure sending stops, but whatever the server answered is still read.
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string all;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  close(fd);

  RawResponse response;
  // Without a blank line, head takes the whole reply and body stays empty.
  const auto split = all.find("\r\n\r\n");
  response.head = all.substr(0, split);
  if (split != std::string::npos) response.body = all.substr(split + 4);
  // Status is parsed only after a leading "HTTP/1.1 ", e.g. "HTTP/1.1 404 Not Found" gives 404;
  // otherwise it stays 0.
  if (all.rfind("HTTP/1.1 ", 0) == 0) response.status = std::atoi(all.c_str() + 9);
  return response;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kindra-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

PortBlocker::PortBlocker(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  // If bind or listen fails, e.g. the port is already taken, the socket is closed and fd_ set to
  // -1 so holds() reports false.
  if (fd_ >= 0 && (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 1) != 0)) {
    close(fd_);
    fd_ = -1;
  }
}

PortBlocker::~PortBlocker() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace kindra::shell::test
