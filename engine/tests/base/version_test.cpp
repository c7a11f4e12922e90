#include "base/version.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <regex>

namespace kindra {

TEST(EngineInfo, ReportsSemanticVersionAndLinkedCodecs) {
  const EngineInfo info = engineInfo();
  EXPECT_TRUE(std::regex_match(info.version, std::regex(R"(\d+\.\d+\.\d+)"))) << info.version;
  EXPECT_EQ(info.version, engineVersion());
  // The libraries answering at run time must be the ones the headers describe.
  EXPECT_EQ(info.zlib, ZLIB_VERSION);
  EXPECT_EQ(info.libpng, PNG_LIBPNG_VER_STRING);
}

}  // namespace kindra
