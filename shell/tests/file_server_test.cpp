/*
 * Tests the app server against a small fixture tree through one AppServer shared by the suite.
 * Requests go through an httplib client, or raw over a socket when the target must reach the
 * server unaltered. The cases cover fixed isolation headers, content types, not-found answers,
 * folder redirects, byte ranges, ETag conditions, HEAD and refused methods. Further cases cover
 * paths that try to leave the tree.
 */
#include <memory>

#include <gtest/gtest.h>
#include <httplib.h>

#include "server.h"
#include "test_support.h"

namespace kindra::shell {
namespace {

using test::FixtureTree;
using test::rawRequest;

// Twenty characters, so every range answer reports a total of /20.
const std::string kDigits = "0123456789abcdefghij";

// A function-local static, built once and shared by every test in the file.
const FixtureTree& fixture() {
  static const FixtureTree tree(std::map<std::string, std::string>{
      {"/index.html", "<!doctype html><title>Kindra</title>\n"},
      {"/app.js", "export const x = 1;\n"},
      {"/lib.mjs", "export {};\n"},
      {"/engine.wasm", std::string("\0asm\1\0\0\0", 8)},
      {"/css/app.css", "body{}\n"},
      {"/a/P.ICC", std::string("\0\0\2\0ADBE mntrRGB", 16)},
      {"/a.b/c", "plain text without an extension\n"},
      {"/doc.pdf", "%PDF-1.4\n%%EOF\n"},
      {"/digits.txt", kDigits},
      {"/sub/index.html", "<!doctype html><title>sub</title>\n"},
      {"/noindex/file.txt", "x\n"},
      {"/blob", std::string("\x01\x02\x03\x00", 4)},
      {"/empty.txt", ""},
  });
  return tree;
}

class FileServer : public testing::Test {
 protected:
  // Port text "0" is outside the accepted range, so the server falls back to its default range.
  // One server serves the whole suite, so tests must not depend on each other's requests.
  static void SetUpTestSuite() {
    server_ = std::make_unique<AppServer>(fixture().files(), "0");  // falls back to the default range
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  static void TearDownTestSuite() { server_.reset(); }

  httplib::Client client() const { return httplib::Client("127.0.0.1", server_->port()); }
  // Builds the request by hand so the target bytes go out unaltered; "Connection: close" lets the
  // raw reader take the body up to end of stream.
  test::RawResponse raw(const std::string& target, const std::string& method = "GET") const {
    return rawRequest(server_->port(), method + " " + target +
                                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                                           "Connection: close\r\n\r\n");
  }

  static std::unique_ptr<AppServer> server_;
};
// The static member needs this definition outside the class.
std::unique_ptr<AppServer> FileServer::server_;

void expectIsolationHeaders(const httplib::Headers& headers) {
  // "<missing>" makes an absent header show distinctly from an empty one in a failure message.
  const auto value = [&](const char* name) {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string("<missing>") : it->second;
  };
  EXPECT_EQ(value("Cross-Origin-Opener-Policy"), "same-origin");
  EXPECT_EQ(value("Cross-Origin-Embedder-Policy"), "require-corp");
  EXPECT_EQ(value("Cross-Origin-Resource-Policy"), "same-origin");
  EXPECT_EQ(value("X-Content-Type-Options"), "nosniff");
}

// The content type must be sent exactly once, not added next to a default.
TEST_F(FileServer, ServesFilesWithAllFixedHeaders) {
  auto cli = client();
  const auto res = cli.Get("/doc.pdf");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "%PDF-1.4\n%%EOF\n");
  expectIsolationHeaders(res->headers);
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(res->get_header_value_count("Content-Type"), 1u);
}

// "/" is typed from the name of the file actually served, index.html, and not from the URL. A path
// without an extension is typed by sniffing its bytes.
TEST_F(FileServer, ChoosesTheContentType) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/", "text/html; charset=utf-8"},  // index.html, typed by the served file's name
      {"/a/P.ICC", "application/vnd.iccprofile"},
      {"/a.b/c", "text/plain; charset=utf-8"},  // no extension: sniffed
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/lib.mjs", "text/javascript; charset=utf-8"},
      {"/engine.wasm", "application/wasm"},
      {"/css/app.css", "text/css; charset=utf-8"},
      {"/blob", "application/octet-stream"},
  };
  auto cli = client();
  for (const auto& c : cases) {
    const auto res = cli.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
  }
}

// A folder without an index, a file with a trailing slash and a path differing only in case all
// count as missing. The 404 keeps the isolation headers and plain text, has a body, and has no
// Cache-Control.
TEST_F(FileServer, MissingFilesGetAPlainNotFound) {
  auto cli = client();
  for (const char* path : {"/missing.js", "/css/", "/noindex/", "/index.html/", "/CSS/app.css"}) {
    const auto res = cli.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    expectIsolationHeaders(res->headers);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8") << path;
    EXPECT_FALSE(res->has_header("Cache-Control")) << path;
    EXPECT_FALSE(res->body.empty()) << path;
  }
}

// A folder asked for without a slash is redirected to the slashed form, and the query string is
// kept.
TEST_F(FileServer, FoldersAnswerWithTheirIndex) {
  auto cli = client();
  const auto redirect = cli.Get("/sub?x=1");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 301);
  EXPECT_EQ(redirect->get_header_value("Location"), "/sub/?x=1");
  EXPECT_EQ(redirect->get_header_value("Cache-Control"), "no-store");

  const auto index = cli.Get("/sub/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->body, "<!doctype html><title>sub</title>\n");
}

// A suffix range takes the last bytes: "-3" gives 20 - 3 = 17, so 17-19. An end beyond the file is
// clamped, so 18-100 gives 18-19.
TEST_F(FileServer, AnswersByteRanges) {
  auto cli = client();
  const auto res = cli.Get("/digits.txt", {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->body, "0123456789");
  EXPECT_EQ(res->get_header_value("Content-Range"), "bytes 0-9/20");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");

  const struct {
    const char* range;
    std::string body;
    const char* contentRange;
  } cases[] = {
      {"bytes=15-", "fghij", "bytes 15-19/20"},
      {"bytes=-3", "hij", "bytes 17-19/20"},
      {"bytes=18-100", "ij", "bytes 18-19/20"},
  };
  for (const auto& c : cases) {
    const auto part = cli.Get("/digits.txt", {{"Range", c.range}});
    ASSERT_TRUE(part) << c.range;
    EXPECT_EQ(part->status, 206) << c.range;
    EXPECT_EQ(part->body, c.body) << c.range;
    EXPECT_EQ(part->get_header_value("Content-Range"), c.contentRange) << c.range;
  }
}

TEST_F(FileServer, RefusesRangesPastTheEnd) {
  auto cli = client();
  const auto res = cli.Get("/digits.txt", {{"Range", "bytes=20-30"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 416);
  EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */20");
  EXPECT_EQ(res->body.find("0123"), std::string::npos);
}

// An empty file has no byte to satisfy any range, so even "bytes=0-9" gets 416.
TEST_F(FileServer, ServesAnEmptyFile) {
  const auto res = raw("/empty.txt");
  EXPECT_EQ(res.status, 200);
  EXPECT_NE(res.head.find("Content-Length: 0"), std::string::npos) << res.head;
  EXPECT_TRUE(res.body.empty());
  auto cli = client();
  const auto range = cli.Get("/empty.txt", {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->status, 416);
}

// The ETag must be quoted and must differ between files. A match anywhere in an If-None-Match list
// gives 304 with no body, and a list without a match gives 200.
TEST_F(FileServer, AnswersConditionalRequests) {
  auto cli = client();
  const auto full = cli.Get("/digits.txt");
  ASSERT_TRUE(full);
  const std::string etag = full->get_header_value("ETag");
  ASSERT_EQ(etag.front(), '"');
  ASSERT_EQ(etag.back(), '"');
  EXPECT_NE(etag, cli.Get("/app.js")->get_header_value("ETag"));

  const auto notModified = cli.Get("/digits.txt", {{"If-None-Match", "\"other\", " + etag}});
  ASSERT_TRUE(notModified);
  EXPECT_EQ(notModified->status, 304);
  EXPECT_TRUE(notModified->body.empty());

  const auto changed = cli.Get("/digits.txt", {{"If-None-Match", "\"other\""}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);

  // If-Range: the range is served only while the tag still matches.
  const auto partial = cli.Get("/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", etag}});
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->status, 206);
  EXPECT_EQ(partial->body, "01");
  const auto whole = cli.Get("/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", "\"stale\""}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, kDigits);
}

// HEAD reports the full length and type of the file but sends no body.
TEST_F(FileServer, HeadGivesHeadersWithoutBody) {
  const auto res = raw("/digits.txt", "HEAD");
  EXPECT_EQ(res.status, 200);
  EXPECT_NE(res.head.find("Content-Length: 20"), std::string::npos) << res.head;
  EXPECT_NE(res.head.find("Content-Type: text/plain; charset=utf-8"), std::string::npos) << res.head;
  EXPECT_TRUE(res.body.empty());
}

// Any method other than GET and HEAD gets 405 and an Allow header listing exactly those two.
TEST_F(FileServer, RefusesOtherMethods) {
  const auto res = raw("/index.html", "POST");
  EXPECT_EQ(res.status, 405);
  EXPECT_NE(res.head.find("Allow: GET, HEAD"), std::string::npos) << res.head;
}

// Every target, including dot segments raw or percent-encoded, NUL, backslashes, a doubled slash
// and an encoded newline, must end in a plain-text 404 without the index page's title.
TEST_F(FileServer, NeverServesOutsideTheTree) {
  // Sent raw, so no client tidies the dots away first.
  for (const char* target : {"/../../etc/passwd", "/%2e%2e/x", "/%2E%2E/%2e%2e/etc/passwd", "/%00",
                             "/index.html%00", "/css/..%2findex.html", "/css/../index.html", "/./index.html",
                             "/css/./app.css", "/css%5capp.css", "/css\\app.css", "//index.html",
                             "/a%0Ab"}) {
    const auto res = raw(target);
    EXPECT_EQ(res.status, 404) << target << "\n" << res.head;
    EXPECT_EQ(res.body.find("<title>"), std::string::npos) << target;
    EXPECT_NE(res.head.find("Content-Type: text/plain; charset=utf-8"), std::string::npos) << target;
  }
}

// Whatever status httplib picks, it must be a 4xx that still carries the fixed isolation headers.
TEST_F(FileServer, MalformedRequestsGetPlainErrorsWithFixedHeaders) {
  // httplib answers these itself, before any handler.
  for (const char* target : {"*", "http://elsewhere/index.html", "%2e%2e/index.html"}) {
    const auto res = raw(target);
    EXPECT_GE(res.status, 400) << target;
    EXPECT_LT(res.status, 500) << target;
    EXPECT_NE(res.head.find("Cross-Origin-Embedder-Policy: require-corp"), std::string::npos) << target;
    EXPECT_EQ(res.body.find("<title>"), std::string::npos) << target;
  }
}

// Only whole "." or ".." segments are refused, so "/..a/b.." passes. A path that is empty or does
// not start with '/' is refused, and the length 4 keeps the NUL inside the last case.
TEST(SafeUrlPath, RejectsDotSegmentsNulAndBackslash) {
  EXPECT_TRUE(isSafeUrlPath("/"));
  EXPECT_TRUE(isSafeUrlPath("/a.b/c"));
  EXPECT_TRUE(isSafeUrlPath("/..a/b.."));
  for (const std::string& path : {std::string(""), std::string("a"), std::string("/."), std::string("/a/.."),
                                 std::string("/../x"), std::string("/a/./b"), std::string("/a\\b"),
                                 std::string("/a\0b", 4)}) {
    EXPECT_FALSE(isSafeUrlPath(path)) << path;
  }
}

}  // namespace
}  // namespace kindra::shell
