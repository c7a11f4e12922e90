// Answers GET and HEAD requests from a read-only tree of embedded files.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <httplib.h>

#include "embedded_tree.h"

namespace kindra::shell {

// Whether a decoded URL path may name an entry of the tree: it starts with
// '/', holds no NUL or backslash, and has no "." or ".." segment.
bool isSafeUrlPath(std::string_view path);

// Percent-encodes a path for a Location header or a request line; keeps
// unreserved characters, sub-delimiters and '/'.
std::string encodeUrlPath(std::string_view path);

// Writes one of the handler's own error answers: a short plain-text body and
// no Cache-Control (the other fixed headers stay).
void answerError(httplib::Response& res, int status, std::string_view text);

// httplib applies Range itself to whatever a handler answers. The handlers
// here answer Range on their own, so they clear httplib's parsed copy.
void forgetParsedRanges(const httplib::Request& req);

class FileHandler {
 public:
  // `files` must outlive the handler. Each file's ETag is computed here, once.
  explicit FileHandler(std::span<const EmbeddedFile> files);

  void operator()(const httplib::Request& req, httplib::Response& res) const;

 private:
  struct Entry {
    const EmbeddedFile* file;
    std::string etag;
    std::string_view typeByName;  // used when the URL path gives no type
  };

  const Entry* find(const std::string& urlPath) const;

  std::map<std::string, Entry, std::less<>> files_;
  std::set<std::string, std::less<>> folders_;  // "/", "/css/", ...
};

}  // namespace kindra::shell
