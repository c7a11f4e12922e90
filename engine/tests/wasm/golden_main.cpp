// Prints the golden report as computed by the WebAssembly build and compares it with the values
// the native tests pin. Exit status 0 when every line matches.
#include <cstdio>
#include <cstring>

#include "../base/golden_report.h"
#include "../base/golden_values.h"

int main() {
  const std::string got = kindra::golden::report();
  std::fputs(got.c_str(), stdout);
  if (got != kindra::golden::kExpected) {
    std::fputs("MISMATCH: the WebAssembly build differs from the pinned native values:\n", stdout);
    std::fputs(kindra::golden::kExpected, stdout);
    return 1;
  }
  std::fputs("golden values identical\n", stdout);
  return 0;
}
