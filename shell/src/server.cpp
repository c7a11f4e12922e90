/*
 * Sets up and runs the local HTTP server on 127.0.0.1. configureServer sends GET to the
 * FileHandler and answers POST, PUT, PATCH, DELETE and OPTIONS, as well as httplib's own errors,
 * in the same plain-text form. openListener binds the preferred port, then the next seven, then
 * any port the OS offers. AppServer configures, binds and only then starts a background thread
 * that serves. Its destructor keeps calling stop until that thread reports it has ended.
 */
#include "server.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "log.h"

namespace kindra::shell {
namespace {

constexpr int kLowestPort = 1025;
// With eight attempts, the highest preferred port 65499 reaches at most 65506, still a valid port.
constexpr int kHighestPort = 65499;
constexpr const char* kHost = "127.0.0.1";

// All-whitespace text gives an empty view; otherwise the span from the first to the last non-space
// character, e.g. " 80\n" gives "80".
std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Unlisted codes fall back by class: 403 gives "Request refused", 503 gives "Server error".
std::string_view statusText(int status) {
  switch (status) {
    case 400: return "Bad request";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 413: return "Payload too large";
    case 414: return "URI too long";
    case 416: return "Range not satisfiable";
    default: return status < 500 ? "Request refused" : "Server error";
  }
}

}  // namespace

// from_chars must consume the whole trimmed text, so "80x" fails; overflow sets ec; "-5" and
// "1024" parse but fail the range check; " 8080 " gives 8080.
std::optional<int> readPortSetting(std::string_view text) {
  text = trimSpace(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kLowestPort || value > kHighestPort) return std::nullopt;
  return value;
}

int parsePort(std::string_view text) { return readPortSetting(text).value_or(kDefaultPort); }

httplib::Headers fixedHeaders() {
  return {
      {"Cross-Origin-Opener-Policy", "same-origin"},
      {"Cross-Origin-Embedder-Policy", "require-corp"},
      {"Cross-Origin-Resource-Policy", "same-origin"},
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
  };
}

void configureServer(httplib::Server& server, const FileHandler& handler) {
  // Only SO_REUSEADDR: a restart gets the same port back (same origin, same
  // browser storage), and no second server can share a port in use, which
  // SO_REUSEPORT (httplib's default) would allow.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Default headers are in place before any handler runs.
  server.set_default_headers(fixedHeaders());

  // Any path, including ones holding a decoded line break.
  const std::string anyPath = "[\\s\\S]*";
  server.Get(anyPath, [&handler](const httplib::Request& req, httplib::Response& res) { handler(req, res); });
  // Ranges are cleared first, or a Range header on a refused request would be applied to the 405
  // text.
  const auto refuse = [](const httplib::Request& req, httplib::Response& res) {
    forgetParsedRanges(req);
    answerError(res, 405, statusText(405));
    res.set_header("Allow", "GET, HEAD");
  };
  server.Post(anyPath, refuse);
  server.Put(anyPath, refuse);
  server.Patch(anyPath, refuse);
  server.Delete(anyPath, refuse);
  server.Options(anyPath, refuse);

  // Errors httplib answers by itself (malformed requests, bad ranges) get the
  // same plain-text form as the handler's own.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& req, httplib::Response& res) {
        // A non-empty body means a handler has already written its answer, so it is left
        // unchanged.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        forgetParsedRanges(req);
        // Keeps httplib's status, e.g. 414 for an overlong URI, and adds the matching text from
        // statusText.
        answerError(res, res.status, statusText(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
}

std::optional<int> openListener(httplib::Server& server, std::string_view portText, std::string& error) {
  const auto setting = readPortSetting(portText);
  const int preferred = setting.value_or(kDefaultPort);
  if (!setting) {
    logLine("port setting \"" + std::string(portText) + "\" is not a port in " + std::to_string(kLowestPort) +
            "-" + std::to_string(kHighestPort) + "; using " + std::to_string(kDefaultPort));
  }
  // E.g. preferred 48317 tries 48317 through 48324 in order, stopping at the first that binds.
  for (int port = preferred; port < preferred + kPortAttempts; ++port) {
    if (server.bind_to_port(kHost, port)) {
      if (port != preferred) {
        logLine("port " + std::to_string(preferred) + " was taken; serving on " + std::to_string(port));
      }
      return port;
    }
  }
  const int port = server.bind_to_any_port(kHost);
  if (port > 0) {
    logLine("ports " + std::to_string(preferred) + "-" + std::to_string(preferred + kPortAttempts - 1) +
            " were taken; serving on " + std::to_string(port));
    return port;
  }
  // errno is saved at once, before the string building below can change it; a zero errno gets a
  // fixed message instead.
  const int cause = errno;
  error = std::string("could not listen on ") + kHost + ": " + (cause ? std::strerror(cause) : "no port available");
  return std::nullopt;
}

// handler_ is declared before server_, so it is already built when configureServer captures it by
// reference.
AppServer::AppServer(std::span<const EmbeddedFile> files, std::string_view portText) : handler_(files) {
  configureServer(server_, handler_);
  // The logger runs after each answered request; requested_ is atomic because wasRequested reads
  // it from another thread.
  server_.set_logger([this](const httplib::Request&, const httplib::Response&) { requested_ = true; });
  port_ = openListener(server_, portText, error_);
  // No port means no thread: ok() is false, and the destructor finds nothing to join.
  if (!port_) return;
  thread_ = std::thread([this] {
    // Cleared so that a value left over from earlier calls is not reported as the cause of a
    // failed listen.
    errno = 0;
    const bool clean = server_.listen_after_bind();
    const int cause = errno;
    if (!clean && !stopping_) {
      logLine(std::string("local server stopped: ") + (cause ? std::strerror(cause) : "unknown error"));
    }
    // Set last, after any logging; the destructor's stop loop waits for it.
    finished_ = true;
  });
}

AppServer::~AppServer() {
  // Set before stop, so the forced end of the listen loop is not logged as a failure.
  stopping_ = true;
  if (!thread_.joinable()) return;
  // stop() only takes effect once the loop runs; repeat until it has ended.
  while (!finished_) {
    server_.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

StartedServer startAppServer(std::span<const EmbeddedFile> files, std::string_view portText) {
  StartedServer started;
  auto server = std::make_unique<AppServer>(files, portText);
  if (!server->ok()) {
    started.error = server->error();
    return started;
  }
  started.address = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  started.server = std::move(server);
  return started;
}

}  // namespace kindra::shell
