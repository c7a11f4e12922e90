/*
 * Checks how content types are chosen from names and bytes. pathExtension finds the extension in a
 * URL path, and typeForUrlPath maps it through the studio table. typeForFileName adds common types
 * the table lacks, and sniffType guesses from leading bytes when no name gives a type.
 */
#include <gtest/gtest.h>

#include "content_type.h"

namespace kindra::shell {
namespace {

// The result is lowercased and includes the dot. A dot in a folder name does not count, because
// either '/' or '\\' ends the backward scan. A trailing dot yields ".", and a name made only of a
// dot and letters is all extension.
TEST(PathExtension, ScansBackToTheLastDotBeforeAnySeparator) {
  const struct {
    const char* path;
    std::optional<std::string> expected;
  } cases[] = {
      {"/a/P.ICC", ".icc"},
      {"/a.b/c", std::nullopt},
      {"/a.b\\c", std::nullopt},
      {"/", std::nullopt},
      {"/archive.tar.GZ", ".gz"},
      {"/.webmanifest", ".webmanifest"},
      {"/name.", "."},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pathExtension(c.path), c.expected) << c.path;
}

// Upper-case extensions still match because lookup uses the lowercased extension. "/doc.pdf" gives
// nullopt here, though typeForFileName below knows it.
TEST(TypeForUrlPath, UsesTheStudioTable) {
  const struct {
    const char* path;
    std::optional<std::string_view> expected;
  } cases[] = {
      {"/a/P.ICC", "application/vnd.iccprofile"},
      {"/p.icm", "application/vnd.iccprofile"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/m/x.MJS", "text/javascript; charset=utf-8"},
      {"/engine.wasm", "application/wasm"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/css/app.css", "text/css; charset=utf-8"},
      {"/d.json", "application/json; charset=utf-8"},
      {"/i.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},
      {"/site.webmanifest", "application/manifest+json"},
      {"/a.b/c", std::nullopt},
      {"/", std::nullopt},
      {"/doc.pdf", std::nullopt},  // not in the table; the served file decides
  };
  for (const auto& c : cases) EXPECT_EQ(typeForUrlPath(c.path), c.expected) << c.path;
}

// Neither a name without a dot nor an unknown extension gives a type; both return nullopt.
TEST(TypeForFileName, AddsCommonTypesTheTableLacks) {
  EXPECT_EQ(typeForFileName("doc.pdf"), "application/pdf");
  EXPECT_EQ(typeForFileName("anim.GIF"), "image/gif");
  EXPECT_EQ(typeForFileName("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(typeForFileName("c"), std::nullopt);
  EXPECT_EQ(typeForFileName("x.unknownext"), std::nullopt);
}

// The explicit lengths keep embedded NUL bytes in the strings. Whitespace before a doctype still
// counts as HTML, but "<htmlish" does not. Empty input counts as plain text.
TEST(SniffType, RecognisesSignaturesAndText) {
  const struct {
    std::string bytes;
    std::string_view expected;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png"},
      {"GIF89a....", "image/gif"},
      {"\xff\xd8\xff\xe0", "image/jpeg"},
      {"%PDF-1.7\n", "application/pdf"},
      {"\n  <!DOCTYPE html><title>x</title>", "text/html; charset=utf-8"},
      {"<HTML>", "text/html; charset=utf-8"},
      {"<!-- note -->", "text/html; charset=utf-8"},
      {"<htmlish", "text/plain; charset=utf-8"},
      {"plain words\r\n\tand tabs", "text/plain; charset=utf-8"},
      {"", "text/plain; charset=utf-8"},
      {std::string("\0asm\1\0\0\0", 8), "application/octet-stream"},
  };
  // sniffType takes unsigned bytes, so the char data is reinterpreted.
  for (const auto& c : cases) {
    EXPECT_EQ(sniffType(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.expected)
        << c.bytes;
  }
}

}  // namespace
}  // namespace kindra::shell
