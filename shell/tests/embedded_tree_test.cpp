/*
 * Checks that the embedded file list matches the app tree on disk, path for path. It also starts a
 * real server on that list and checks that every file comes back unchanged over HTTP.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "embedded_tree.h"
#include "file_handler.h"
#include "server.h"

namespace kindra::shell {
namespace {

namespace fs = std::filesystem;

// KINDRA_TEST_APP_DIR is a macro given at build time, naming the app tree on disk.
const fs::path kAppDir = KINDRA_TEST_APP_DIR;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Regular files are turned into URL paths with a leading slash. Names holding a backslash are left
// out on disk, so the embedded list must leave them out too.
TEST(EmbeddedTree, HoldsEveryRequestableFileOfTheAppTree) {
  std::set<std::string> onDisk;
  for (const auto& entry : fs::recursive_directory_iterator(kAppDir)) {
    if (!entry.is_regular_file()) continue;
    // Appended rather than "/" + …: GCC 12 warns falsely (-Wrestrict) on that form.
    std::string path = "/";
    path += fs::relative(entry.path(), kAppDir).generic_string();
    if (path.find('\\') == std::string::npos) onDisk.insert(path);
  }
  std::set<std::string> embedded;
  for (const auto& file : embeddedFiles()) embedded.insert(std::string(file.urlPath));
  EXPECT_EQ(embedded, onDisk);
}

// set_url_encode(false) stops the client from encoding again a path that encodeUrlPath has already
// encoded.
TEST(EmbeddedTree, EveryFileIsServedByteIdentical) {
  const StartedServer started = startAppServer(embeddedFiles(), "0");
  ASSERT_TRUE(started.server) << started.error;
  httplib::Client client("127.0.0.1", started.server->port());
  client.set_url_encode(false);
  ASSERT_FALSE(embeddedFiles().empty());
  for (const auto& file : embeddedFiles()) {
    const std::string path(file.urlPath);
    const auto res = client.Get(encodeUrlPath(path));
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    // substr(1) drops the leading slash, because appending an absolute path to kAppDir would
    // replace kAppDir.
    const std::string expected = readFile(kAppDir / path.substr(1));
    EXPECT_EQ(res->body.size(), expected.size()) << path;
    EXPECT_TRUE(res->body == expected) << path;
  }
}

}  // namespace
}  // namespace kindra::shell
