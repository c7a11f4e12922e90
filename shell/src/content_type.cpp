/*
 * Maps file names and URL paths to media types, and guesses a type from a file's leading bytes.
 * pathExtension takes the lower-cased extension of the last path segment. typeForUrlPath consults
 * only kTable, while typeForFileName falls back to kExtras. sniffType tries fixed signatures over
 * the whole buffer, then HTML openings and binary control bytes within the first 512 bytes, and
 * ends at application/octet-stream. Lookups are linear exact matches, so table keys must be lower
 * case and include their dot.
 */
#include "content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace kindra::shell {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Only this table decides request types by URL; kExtras is consulted for file names alone.
constexpr std::array<Row, 17> kTable{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".icc", "application/vnd.iccprofile"},
    {".icm", "application/vnd.iccprofile"},
    {".txt", "text/plain; charset=utf-8"},
    {".webmanifest", "application/manifest+json"},
}};

// Names the table leaves out but a served file may still carry.
constexpr std::array<Row, 8> kExtras{{
    {".htm", "text/html; charset=utf-8"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".pdf", "application/pdf"},
    {".xml", "application/xml"},
    {".map", "application/json; charset=utf-8"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
}};

// Linear scan where the first matching row wins, so a repeated key would be shadowed.
template <std::size_t N>
std::optional<std::string_view> find(const std::array<Row, N>& rows, std::string_view key) {
  for (const auto& [extension, type] : rows) {
    if (extension == key) return type;
  }
  return std::nullopt;
}

bool startsWith(const unsigned char* data, std::size_t size, std::string_view prefix) {
  // The size check comes first so std::equal never reads past `data`; each char is converted to
  // unsigned char so prefix bytes above 0x7F compare correctly.
  return size >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data,
                                             [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// Case-insensitive match of an HTML opening at `at`, followed by a tag end
// (space or '>'), as browsers sniff it.
bool htmlTagAt(const unsigned char* data, std::size_t size, std::size_t at, std::string_view tag) {
  // Callers keep `at` at or below `size`, so the subtraction cannot wrap. The +1 reserves the
  // terminating byte, e.g. "<a>" at 0 with size 3 passes because 3 >= 2 + 1.
  if (size - at < tag.size() + 1) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    // Only the data byte is lowered, so every tag string must already be lower case; "<HTML "
    // matches "<html".
    if (std::tolower(data[at + i]) != static_cast<unsigned char>(tag[i])) return false;
  }
  const unsigned char end = data[at + tag.size()];
  // The terminator stops short tags from matching longer ones: "<br>" fails against "<b" at 'r'
  // and matches later against "<br".
  return end == ' ' || end == '>';
}

bool looksLikeHtml(const unsigned char* data, std::size_t size) {
  std::size_t at = 0;
  // Leading ASCII whitespace is skipped so an indented document still sniffs as HTML.
  while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\n' || data[at] == '\r' ||
                       data[at] == '\f')) {
    ++at;
  }
  static constexpr std::array<std::string_view, 17> kOpenings{
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
      "<style", "<title", "<b", "<body", "<br", "<p", "<!--"};
  for (std::string_view opening : kOpenings) {
    // A comment opener needs no space or '>' after it, so it is matched as a plain prefix.
    if (opening == "<!--") {
      if (size - at >= 4 && startsWith(data + at, size - at, opening)) return true;
    } else if (htmlTagAt(data, size, at, opening)) {
      return true;
    }
  }
  return false;
}

// Control bytes that never appear in text (tab, line feed, form feed,
// carriage return and escape do).
bool isBinaryByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

std::optional<std::string> pathExtension(std::string_view path) {
  // `i-- > 0` walks from size-1 down to 0 and does nothing on an empty path, without unsigned
  // wrap-around.
  for (std::size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    if (c == '/' || c == '\\') return std::nullopt;
    if (c == '.') {
      // The result keeps the dot: "/a/.hidden" gives ".hidden", and a trailing dot as in "file."
      // gives ".".
      std::string extension(path.substr(i));
      for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return extension;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> typeForExtension(std::string_view extension) {
  return find(kTable, extension);
}

// No kExtras here, so "/x.gif" yields nullopt.
std::optional<std::string_view> typeForUrlPath(std::string_view urlPath) {
  const auto extension = pathExtension(urlPath);
  if (!extension) return std::nullopt;
  return typeForExtension(*extension);
}

std::optional<std::string_view> typeForFileName(std::string_view fileName) {
  const auto extension = pathExtension(fileName);
  if (!extension) return std::nullopt;
  // The studio table takes precedence; kExtras is reached only for extensions absent from it.
  if (auto type = typeForExtension(*extension)) return type;
  return find(kExtras, *extension);
}

std::string_view sniffType(const unsigned char* data, std::size_t size) {
  if (startsWith(data, size, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (startsWith(data, size, "GIF87a") || startsWith(data, size, "GIF89a")) return "image/gif";
  if (startsWith(data, size, "\xff\xd8\xff")) return "image/jpeg";
  if (startsWith(data, size, "%PDF-")) return "application/pdf";
  // The signatures above use the whole buffer, but the HTML and text tests see only the first 512
  // bytes, so a control byte after that still leaves the file as text.
  const std::size_t head = std::min<std::size_t>(size, 512);
  if (looksLikeHtml(data, head)) return "text/html; charset=utf-8";
  // An empty buffer has no binary byte and no HTML opening, so a zero-size file sniffs as
  // text/plain.
  if (std::none_of(data, data + head, isBinaryByte)) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace kindra::shell
