#pragma once

#include <cstdio>

namespace fuzz {

/// Stops the run with `what` when `condition` fails, so that libFuzzer reports the input.
inline void require(bool condition, const char* what) {
  if (condition)
    return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  __builtin_trap();
}

} // namespace fuzz
