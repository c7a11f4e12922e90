/*
 * Tests parseJson and toJson. Records keep member order through a round trip, and bytes that are
 * not UTF-8 come out as U+FFFD. A repeated key keeps its first position and takes its last value.
 * The depth and value limits fail with fixed messages. Recorder, a JsonWatcher, sees each
 * container open with its member name and can refuse one to stop the read; scanJsonStart applies
 * the same checks to a prefix of a text.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kindra {
namespace {

TEST(Json, ReadsAndWritesRecordsInTheirOrder) {
  // The text is already in toJson's own spelling, so getting it back unchanged shows that 1e-07,
  // 12345678901234, the escapes and the raw é are written the same way they were read.
  const std::string text =
      R"({"z":1,"a":[true,false,null,-2.5,1e-07,12345678901234],"m":{"s":"tab\there \"q\" \\ \u0001 é"}})";
  auto v = parseJson(text);
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(toJson(v.value()), text);
  EXPECT_EQ(v.value().fields()[0].first, "z");
  EXPECT_EQ(v.value().get("m")->get("s")->asString(), "tab\there \"q\" \\ \x01 é");
  // Not finite: JSON has no such number.
  EXPECT_EQ(toJson(Value(Value::Array{Value(1.0 / 0.0), Value(0.5)})), "[null,0.5]");
}

TEST(Json, BytesThatAreNotUtf8AreReplacedSoTheTextStaysReadable) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ok \xC3\xA9", "\"ok \xC3\xA9\""},
      {"lone \xFF byte", "\"lone \xEF\xBF\xBD byte\""},
      {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\""},  // one for the sequence as far as it went
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"astral \xF0\x9F\x8E\xA8", "\"astral \xF0\x9F\x8E\xA8\""},
  };
  // Each result is parsed again to show the replacement output is valid JSON. A cut sequence gives
  // one U+FFFD, while the overlong pair and the surrogate give one per byte.
  for (const auto& c : cases) {
    const std::string written = toJson(Value(c.in));
    EXPECT_EQ(written, c.out) << c.in;
    EXPECT_TRUE(parseJson(written).ok()) << c.in;
  }
}

TEST(Json, RepeatedMemberKeepsItsFirstPlaceAndTakesTheLastValue) {
  // b and a each appear twice; the output keeps b first and a second, with values 3 and 5.
  EXPECT_EQ(toJson(parseJson(R"({"b":1,"a":2,"b":3,"c":4,"a":5})").value()), R"({"b":3,"a":5,"c":4})");
  // A long record with repeats at its ends: every other member stays in place.
  std::string text = "{\"k\":0";
  std::string want = "{\"k\":-1";
  // The 5000 members between the first and last "k" check the rule on a long record.
  for (int i = 0; i < 5000; ++i) {
    text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
    want += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
  }
  text += ",\"k\":-1}";
  want += "}";
  EXPECT_EQ(toJson(parseJson(text).value()), want);
}

TEST(Json, LimitsRefuseBeforeAnythingIsBuilt) {
  // The outermost list is at depth 0, so kMaxJsonDepth + 1 lists reach the limit exactly.
  std::string deep(kMaxJsonDepth + 2, '[');
  deep += std::string(kMaxJsonDepth + 2, ']');
  std::string deepest(kMaxJsonDepth + 1, '[');
  deepest += std::string(kMaxJsonDepth + 1, ']');
  std::string many = "[0";
  for (int i = 0; i < 99; ++i) many += ",0";
  // Cutting ",0]" and closing again leaves 99 zeros plus the list, exactly 100 values.
  many += "]";  // 101 values with the list
  JsonLimits hundred;
  hundred.maxValues = 100;
  const struct {
    const char* what;
    std::string text;
    JsonLimits limits;
    const char* error;  // empty: reads
  } cases[] = {
      {"malformed", R"({"a":)", {}, "malformed JSON"},
      {"trailing text", "{} x", {}, "malformed JSON"},
      {"number too large", "1e999", {}, "malformed JSON"},
      {"too deep", deep, {}, "the data nests too deeply"},
      {"deepest allowed", deepest, {}, ""},
      {"too many values", many, hundred, "it holds too many values"},
      {"as many as allowed", many.substr(0, many.size() - 3) + "]", hundred, ""},
  };
  for (const auto& c : cases) {
    auto v = parseJson(c.text, c.limits);
    // An empty error string means the case must parse.
    if (*c.error == 0) {
      EXPECT_TRUE(v.ok()) << c.what << ": " << v.error();
    } else {
      ASSERT_FALSE(v.ok()) << c.what;
      EXPECT_EQ(v.error(), c.error) << c.what;
    }
  }
}

// Records what it is shown, and stops at the first list named "stop".
struct Recorder final : JsonWatcher {
  std::vector<std::string> seen;
  int depth = 0;
  // Returning false refuses the container and fails the read.
  bool open(bool list, std::string_view member) override {
    seen.push_back(std::string(depth, ' ') + (list ? "[" : "{") + std::string(member));
    ++depth;
    return !(list && member == "stop");
  }
  void close() override { --depth; }
};

TEST(Json, WatcherSeesEveryContainerWithItsMemberNameAndCanStopTheRead) {
  Recorder r;
  const std::string longName(kWatchedNameMax + 1, 'n');
  ASSERT_TRUE(parseJson(R"({"a":{"b":[{},[]]},"s":"x","c":[],")" + longName + R"(":{}})", {}, &r).ok());
  // The scalar "s" produces no entry. The member longer than kWatchedNameMax is shown with an
  // empty name, just like the root.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"{", " {a", "  [b", "   {", "   [", " [c", " {"}));
  EXPECT_EQ(r.depth, 0);

  Recorder stopper;
  auto v = parseJson(R"({"keep":[1],"stop":[2],"never":{}})", {}, &stopper);
  ASSERT_FALSE(v.ok());
  // The refusal fails the whole parse, and "never" is not shown.
  EXPECT_EQ(v.error(), "its contents were refused");
  EXPECT_EQ(stopper.seen.back(), " [stop");
}

TEST(Json, StartOfATextIsJudgedOnlyOnWhatItHolds) {
  const std::string whole = R"({"a":[{"b":true},{"c":"text"}],"d":12.5})";
  // Every prefix of valid text scans ok, because only what is present is judged.
  for (std::size_t cut = 1; cut <= whole.size(); ++cut) {
    Recorder r;
    EXPECT_TRUE(scanJsonStart(whole.substr(0, cut), {}, r).ok()) << whole.substr(0, cut);
  }
  Recorder r;
  // An unfinished literal is not an error, and success carries an empty message.
  EXPECT_EQ(scanJsonStart(R"({"a":[tru)", {}, r).message(), "");
  EXPECT_EQ(scanJsonStart(R"({"a":[x,)", {}, r).message(), "malformed JSON");
  // A closing bracket of the wrong kind is malformed even in a prefix.
  EXPECT_EQ(scanJsonStart(R"({"a":{"b":1}]],"c")", {}, r).message(), "malformed JSON");
  EXPECT_EQ(scanJsonStart(std::string(kMaxJsonDepth + 2, '['), {}, r).message(), "the data nests too deeply");
  Recorder stopper;
  EXPECT_EQ(scanJsonStart(R"({"stop":[1,2,)", {}, stopper).message(), "its contents were refused");
}

}  // namespace
}  // namespace kindra
