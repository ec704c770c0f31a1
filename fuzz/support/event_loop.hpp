#pragma once

#include <asio.hpp>

#include <chrono>

namespace fuzz {

/// Runs handlers of `io` until `done()` holds or `limit` has passed; true when `done()` held.
template <class Done>
bool drive_until(asio::io_context& io, Done done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return false;
    io.run_one_for(deadline - now);
  }
  return true;
}

/// Runs every handler of `io` that is ready now, so that nothing of one input runs in the next.
inline void drain_ready(asio::io_context& io) {
  while (io.poll() != 0) {
  }
}

} // namespace fuzz
