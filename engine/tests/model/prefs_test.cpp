/*
 * Tests loadPrefs, which turns a stored record into working prefs plus two signals: storeNow, a
 * record to write back at once, and emitPrefs. A missing or non-object record gets the table
 * defaults and the first-run markers v2 and v3. A settled record is used as stored, with each
 * value checked against a table that clamps, rounds, falls back or drops it. prefNumber and
 * prefFlag read a single key and fall back to the table default.
 */
#include "model/prefs.h"

#include <gtest/gtest.h>

namespace kindra {
namespace {

// A stored record that has been through the first-run steps already.
Value settled() {
  // The v2 and v3 markers stop the first-run steps from running. safetyNet is false so tests can
  // see a stored value win over the fresh default of true.
  Value v = Value::object();
  v.set("v2", true);
  v.set("v3", true);
  v.set("safetyNet", false);
  return v;
}

TEST(Prefs, AFreshInstallationTakesTheFirstRunSteps) {
  // A null record stands for a fresh installation.
  const PrefsLoad load = loadPrefs(Value());
  EXPECT_EQ(*load.prefs.get("historyStates"), Value(40));
  EXPECT_EQ(*load.prefs.get("memoryMB"), Value(1500));
  EXPECT_EQ(*load.prefs.get("checker"), Value("light"));
  EXPECT_EQ(*load.prefs.get("model"), Value("birefnet"));
  EXPECT_EQ(*load.prefs.get("refineEdges"), Value(true));
  EXPECT_EQ(*load.prefs.get("safetyNet"), Value(true));
  EXPECT_EQ(*load.prefs.get("penBarrel"), Value("wheel"));
  // lowLatency has no default, so it stays absent until a record sets it.
  EXPECT_EQ(load.prefs.get("lowLatency"), nullptr);
  EXPECT_TRUE(load.emitPrefs);
  ASSERT_TRUE(load.storeNow);
  EXPECT_EQ(*load.storeNow->get("v2"), Value(true));
  EXPECT_EQ(*load.storeNow->get("v3"), Value(true));
  // The side button's default is not written until the next save.
  EXPECT_EQ(load.storeNow->get("penBarrel"), nullptr);
}

TEST(Prefs, ASettledRecordIsUsedAsStored) {
  Value stored = settled();
  stored.set("checker", "dark");
  stored.set("lowLatency", true);
  const PrefsLoad load = loadPrefs(stored);
  EXPECT_FALSE(load.storeNow);
  EXPECT_FALSE(load.emitPrefs);
  EXPECT_EQ(*load.prefs.get("checker"), Value("dark"));
  EXPECT_EQ(*load.prefs.get("safetyNet"), Value(false));
  EXPECT_EQ(*load.prefs.get("lowLatency"), Value(true));
}

// A null used value means the key must be absent after loading.
struct StoredCase {
  const char* key;
  Value stored;
  Value used;
};

class StoredValue : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValue, IsCheckedAgainstTheTable) {
  const StoredCase& c = GetParam();
  Value stored = settled();
  stored.set(c.key, c.stored);
  const Value* got = loadPrefs(stored).prefs.get(c.key);
  if (c.used.isNull()) {
    EXPECT_EQ(got, nullptr);
  } else {
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, c.used);
  }
}

// historyStates is clamped to 5..200 (1 becomes 5, 999 becomes 200), 17.8 drops its fraction to
// 17, and a non-number or null falls back to 40. memoryMB has a floor of 200. Colours and choices
// outside what is accepted fall back to defaults. A lapseFps of 25 and calm are dropped entirely.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredValue,
    ::testing::Values(StoredCase{"historyStates", "abc", 40}, StoredCase{"historyStates", 1, 5},
                      StoredCase{"historyStates", 999, 200}, StoredCase{"historyStates", 17.8, 17},
                      StoredCase{"historyStates", Value(), 40}, StoredCase{"memoryMB", 50, 200},
                      StoredCase{"memoryMB", 3000, 3000}, StoredCase{"ui", 9, 1.5}, StoredCase{"ui", 1.25, 1.25},
                      StoredCase{"gridSub", -3, 1}, StoredCase{"recentMax", true, 12},
                      StoredCase{"gridColor", "red", "#e2c58a"}, StoredCase{"gridColor", "#00ff00", "#00ff00"},
                      StoredCase{"wheel", "spin", "zoom"}, StoredCase{"wheel", "pan", "pan"},
                      StoredCase{"units", "cm", "cm"}, StoredCase{"gpu", "yes", true},
                      StoredCase{"lapseFps", 30, 30}, StoredCase{"lapseFps", 25, Value()},
                      StoredCase{"calm", 1, Value()},
                      // Keys other parts keep in the record pass through.
                      StoredCase{"somethingNew", "kept", "kept"}));

TEST(Prefs, ARecordThatIsNotARecordGivesTheDefaults) {
  // A string, a number and an array are not records, so each one gives every default and asks for
  // an immediate store.
  for (const Value& stored : {Value("prefs"), Value(3), Value::array()}) {
    const PrefsLoad load = loadPrefs(stored);
    EXPECT_EQ(*load.prefs.get("gridSize"), Value(64));
    EXPECT_TRUE(load.storeNow);
  }
}

TEST(Prefs, NumbersReadBackWithTheTableDefault) {
  Value prefs = Value::object();
  EXPECT_EQ(prefNumber(prefs, "memoryMB"), 1500);
  prefs.set("memoryMB", "lots");
  EXPECT_EQ(prefNumber(prefs, "memoryMB"), 1500);
  prefs.set("memoryMB", 0.5);
  // prefNumber returns a stored number as is: 0.5 comes back even though loadPrefs would clamp
  // memoryMB. It falls back to 1500 only when the value is missing or not a number.
  EXPECT_EQ(prefNumber(prefs, "memoryMB"), 0.5);
  EXPECT_TRUE(prefFlag(prefs, "snap"));
  EXPECT_FALSE(prefFlag(prefs, "mortal"));
}

}  // namespace
}  // namespace kindra
