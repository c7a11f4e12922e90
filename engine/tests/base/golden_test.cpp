#include <gtest/gtest.h>

#include "golden_report.h"
#include "golden_values.h"

namespace kindra {
namespace {

// The same report is checked under node by the WebAssembly build (tests/wasm/golden_main.cpp).
TEST(Golden, NativeValuesArePinned) { EXPECT_EQ(golden::report(), golden::kExpected); }

}  // namespace
}  // namespace kindra
