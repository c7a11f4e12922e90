/*
 * Serves the embedded page tree through httplib. The constructor indexes each file by URL path
 * with a precomputed ETag and a name-based or sniffed type, and records each folder prefix ending
 * in '/'. operator() validates the path, serves folders through index.html or redirects slashless
 * folder paths, then applies If-None-Match, If-Range and a single byte range. It streams the
 * chosen slice straight from the embedded bytes. Parsed ranges are copied and then cleared on the
 * request, so the ranging done here decides the response.
 */
#include "file_handler.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "content_type.h"

namespace kindra::shell {
namespace {

std::string makeEtag(const EmbeddedFile& file) {
  // 64-bit FNV-1a over the bytes, plus the size.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < file.size; ++i) {
    hash ^= file.data[i];
    hash *= 0x100000001b3ULL;
  }
  char text[48];
  // A quoted strong tag: 16 hex digits of hash, a dash, then the size in hex, so a 255-byte file
  // ends in "-ff\"".
  std::snprintf(text, sizeof text, "\"%016llx-%llx\"", static_cast<unsigned long long>(hash),
                static_cast<unsigned long long>(file.size));
  return text;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// If-None-Match: a list of entity tags or "*", compared weakly.
bool noneMatchHits(std::string_view header, std::string_view etag) {
  // "*" matches any file that exists, which every caller here has already found.
  if (trim(header) == "*") return true;
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view tag = trim(header.substr(0, comma));
    // Stripping W/ gives weak comparison: W/"x" matches "x".
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == etag) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

// If-Range: one strong entity tag. A date or a weak tag never matches, since
// no Last-Modified is sent.
bool ifRangeHolds(std::string_view header, std::string_view etag) {
  // A weak tag can never match, since the stored tag begins with a quote rather than W/.
  return trim(header) == etag;
}

// [begin, end) of a byte range against a file of `size` bytes, if satisfiable.
std::optional<std::pair<std::size_t, std::size_t>> resolveRange(const httplib::Range& range,
                                                                std::size_t size) {
  // Every range against an empty file is unsatisfiable and leads to 416.
  if (size == 0) return std::nullopt;
  const auto [first, last] = range;
  // A negative first means the suffix form "bytes=-N": with size 100, "-30" gives [70,100), and
  // "-500" clamps to [0,100).
  if (first < 0) {  // suffix: the last `last` bytes
    if (last <= 0) return std::nullopt;
    const auto length = std::min(static_cast<std::size_t>(last), size);
    return std::pair{size - length, size};
  }
  const auto begin = static_cast<std::size_t>(first);
  if (begin >= size) return std::nullopt;
  // A negative last is an open end such as "bytes=10-". An inclusive last becomes exclusive, so
  // "bytes=10-19" of 100 gives [10,20), and a last past the end clamps to size.
  const std::size_t end =
      (last < 0 || static_cast<std::size_t>(last) >= size) ? size : static_cast<std::size_t>(last) + 1;
  // This rejects a last before the first, e.g. "bytes=50-40".
  if (end <= begin) return std::nullopt;
  return std::pair{begin, end};
}

void replaceHeader(httplib::Response& res, const std::string& name, const std::string& value) {
  // set_header adds rather than replaces, so erasing first keeps a single value.
  res.headers.erase(name);
  res.set_header(name, value);
}

}  // namespace

std::string encodeUrlPath(std::string_view path) {
  // Letters, digits and these marks pass through; every other byte becomes %XX in upper-case hex,
  // e.g. a space becomes "%20" and UTF-8 "é" becomes "%C3%A9".
  static constexpr std::string_view kKeep = "-._~/!$&'()*+,;=:@";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kKeep.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool isSafeUrlPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  std::string_view rest = path.substr(1);
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Only whole segments are rejected: "/a/../b" fails, while "/a/..b" and empty segments from
    // "//" pass.
    if (segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

void answerError(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  // Headers set earlier on the response are dropped so an error body never carries a file's
  // caching or type.
  res.headers.erase("Cache-Control");
  res.headers.erase("Content-Type");
  res.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
}

void forgetParsedRanges(const httplib::Request& req) {
  // The request object httplib hands to handlers is its own non-const local.
  const_cast<httplib::Request&>(req).ranges.clear();
}

FileHandler::FileHandler(std::span<const EmbeddedFile> files) {
  for (const EmbeddedFile& file : files) {
    const std::string path(file.urlPath);
    const auto slash = path.rfind('/');
    // npos + 1 wraps to 0, so a path without a slash is taken whole as the name.
    const std::string_view name = std::string_view(path).substr(slash + 1);
    const auto byName = typeForFileName(name);
    // Sniffing runs once here, only for names the tables do not know.
    files_.emplace(path, Entry{&file, makeEtag(file), byName ? *byName : sniffType(file.data, file.size)});
    // Adds every prefix up to and including each '/', e.g. "/css/app.css" adds "/" and "/css/".
    for (auto end = path.find('/'); end != std::string::npos; end = path.find('/', end + 1)) {
      folders_.insert(path.substr(0, end + 1));
    }
  }
}

const FileHandler::Entry* FileHandler::find(const std::string& urlPath) const {
  const auto it = files_.find(urlPath);
  return it == files_.end() ? nullptr : &it->second;
}

void FileHandler::operator()(const httplib::Request& req, httplib::Response& res) const {
  // The copy must precede the clear on the next line.
  const httplib::Ranges ranges = req.ranges;
  forgetParsedRanges(req);

  const std::string& path = req.path;
  if (!isSafeUrlPath(path)) {
    answerError(res, 404, "Not found");
    return;
  }

  const Entry* entry = nullptr;
  // A trailing slash serves only a known folder, through its index.html; a folder without one
  // gives 404.
  if (path.back() == '/') {
    if (folders_.contains(path)) entry = find(path + "index.html");
  } else {
    entry = find(path);
    // "/css" redirects to "/css/" with the query string from the target kept; the path is
    // percent-encoded for the Location header.
    if (!entry && folders_.contains(path + "/")) {
      std::string location = encodeUrlPath(path + "/");
      const auto query = req.target.find('?');
      if (query != std::string::npos) location += req.target.substr(query);
      res.status = 301;
      replaceHeader(res, "Location", location);
      return;
    }
  }
  if (!entry) {
    answerError(res, 404, "Not found");
    return;
  }

  const EmbeddedFile& file = *entry->file;
  // A URL extension in kTable overrides the stored type; other extensions such as ".gif" fall back
  // to it.
  const auto byUrl = typeForUrlPath(path);
  const std::string type(byUrl ? *byUrl : entry->typeByName);
  replaceHeader(res, "ETag", entry->etag);
  replaceHeader(res, "Accept-Ranges", "bytes");

  // The validator check precedes range handling, and ETag is already set, so a 304 still carries
  // it.
  if (req.has_header("If-None-Match") && noneMatchHits(req.get_header_value("If-None-Match"), entry->etag)) {
    res.status = 304;
    return;
  }

  std::size_t begin = 0;
  std::size_t end = file.size;
  res.status = 200;
  // Only a single range is honoured; several ranges or a failing If-Range give the full 200.
  const bool rangeApplies =
      ranges.size() == 1 &&
      (!req.has_header("If-Range") || ifRangeHolds(req.get_header_value("If-Range"), entry->etag));
  if (rangeApplies) {
    const auto resolved = resolveRange(ranges.front(), file.size);
    if (!resolved) {
      answerError(res, 416, "Range not satisfiable");
      replaceHeader(res, "Content-Range", "bytes */" + std::to_string(file.size));
      return;
    }
    std::tie(begin, end) = *resolved;
    res.status = 206;
    // The Content-Range last is inclusive, so [70,100) of 100 bytes becomes "bytes 70-99/100".
    replaceHeader(res, "Content-Range", "bytes " + std::to_string(begin) + "-" + std::to_string(end - 1) + "/" +
                                            std::to_string(file.size));
  }

  res.headers.erase("Content-Type");
  // A resolved range is never empty, so only an empty file reaches this branch.
  if (begin == end) {
    res.set_content(std::string(), type);
    return;
  }
  const unsigned char* data = file.data + begin;
  // The provider reads the embedded bytes in place; offsets count from the slice start captured in
  // `data`.
  res.set_content_provider(end - begin, type,
                           [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(reinterpret_cast<const char*>(data + offset), length);
                           });
}

}  // namespace kindra::shell
