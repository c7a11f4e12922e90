#pragma once
// The built-in brush with a given id, for tests that draw with the studio's own brushes.
#include <gtest/gtest.h>

#include <string_view>

#include "draw/brush.h"

namespace kindra::test {

inline const Brush& builtin(std::string_view id) {
  for (const Brush& b : KBRUSHES)
    if (b.id == id) return b;
  ADD_FAILURE() << "no built-in " << id;
  return KBRUSHES.front();
}

}  // namespace kindra::test
