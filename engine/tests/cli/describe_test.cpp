/*
 * Checks that text taken from a document reaches terminal output only in escaped form, both
 * through terminalSafe on single names and through describe on a whole document tree. Control
 * bytes, C1 codes, bidirectional overrides, cut UTF-8 sequences and backslashes must come out as
 * visible escapes, while printable UTF-8 such as accents and emoji passes through unchanged.
 */
#include "../../cli/describe.h"

#include <gtest/gtest.h>

#include <string>

namespace kindra::cli {
namespace {

TEST(CliInfo, NamesFromAFileReachTheTerminalOnlyAsEscapes) {
  const struct {
    const char* what;
    std::string name, shown;
  } cases[] = {
      {"plain", "Moth wing", "Moth wing"},
      {"accents and emoji", "Mothé \xF0\x9F\x8E\xA8", "Mothé \xF0\x9F\x8E\xA8"},
      {"newline forging a line", "a\n  raster L9 \"fake\"", "a\\n  raster L9 \"fake\""},
      {"clear screen", "\x1b[2J", "\\x1b[2J"},
      {"retitle the terminal", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"tab, return, delete", "\t\r\x7f", "\\t\\r\\x7f"},
      {"C1 CSI as UTF-8", "\xC2\x9B" "31m", "\\u009b31m"},
      {"bare C1 byte", "\x9B" "31m", "\\x9b31m"},
      {"bidirectional override", "abc\xE2\x80\xAE" "fed", "abc\\u202efed"},
      {"backslash cannot forge an escape", "\\x1b", "\\\\x1b"},
      {"cut sequence", "end\xE2\x82", "end\\xe2\\x82"},
  };
  // Each row pairs a raw name with the exact escaped text expected, and the `what` label names the
  // row that failed.
  for (const auto& c : cases) EXPECT_EQ(terminalSafe(c.name), c.shown) << c.what;
}

TEST(CliInfo, DescribeEscapesTheDocumentAndEveryLayerName) {
  App app;
  NewDocOptions o;
  o.w = 8, o.h = 6;
  o.name = "Doc\x1b[2J";
  auto doc = newDoc(app, o).value();
  Layer group = newLayer(app, LayerKind::Group, "G\nroup");
  group.children.push_back(newLayer(app, LayerKind::Raster, "inner\x07"));
  doc->root.children.push_back(group);
  const std::string text = describe(*doc);
  // Every output byte must be a newline or at least 0x20, so the only raw control character left
  // is the line break describe writes itself.
  for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  EXPECT_NE(text.find("Doc\\x1b[2J: 8 x 6 px"), std::string::npos) << text;
  // Each level of the tree adds two spaces of indent, as the group line at two spaces and its
  // child at four show.
  EXPECT_NE(text.find("  group " + group.id + " \"G\\nroup\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    raster " + group.children[0].id + " \"inner\\x07\"\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kindra::cli
