// The studio's local HTTP server on 127.0.0.1.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "embedded_tree.h"
#include "file_handler.h"

namespace kindra::shell {

// Used when the configured port text is not a usable port.
inline constexpr int kDefaultPort = 48317;
// The preferred port and the seven after it are tried before any other.
inline constexpr int kPortAttempts = 8;

// The configured port if `text` (trimmed) is a whole decimal number within
// 1025..65499.
std::optional<int> readPortSetting(std::string_view text);

// The port to try first: the configured one, else kDefaultPort.
int parsePort(std::string_view text);

// Headers sent on every response.
httplib::Headers fixedHeaders();

// Sets up `server` to answer from `handler`: fixed headers, socket options
// and error answers. `handler` must outlive the server.
void configureServer(httplib::Server& server, const FileHandler& handler);

// Binds `server` on 127.0.0.1: the preferred port from `portText`, or one of
// the next seven, or else a port the OS picks. Returns the port, or nullopt
// with `error` set when nothing could be bound.
std::optional<int> openListener(httplib::Server& server, std::string_view portText, std::string& error);

// A configured, bound server answering in a background thread.
class AppServer {
 public:
  AppServer(std::span<const EmbeddedFile> files, std::string_view portText);
  ~AppServer();
  AppServer(const AppServer&) = delete;
  AppServer& operator=(const AppServer&) = delete;

  // False when no port could be bound; error() then tells why.
  bool ok() const { return port_.has_value(); }
  const std::string& error() const { return error_; }
  int port() const { return port_.value_or(0); }
  // Whether any request has been answered yet.
  bool wasRequested() const { return requested_; }

 private:
  FileHandler handler_;
  httplib::Server server_;
  std::optional<int> port_;
  std::string error_;
  std::atomic<bool> requested_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

struct StartedServer {
  std::unique_ptr<AppServer> server;  // null on error
  std::string address;                // "http://127.0.0.1:PORT/"
  std::string error;
};

// Builds the handler over `files`, opens the listener and serves in a
// background thread.
StartedServer startAppServer(std::span<const EmbeddedFile> files, std::string_view portText);

}  // namespace kindra::shell
