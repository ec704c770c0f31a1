#include "web/scope_runner.hpp"

namespace web {

void spin_loop_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

std::unique_ptr<ScopeRunner::SharedLock> ScopeRunner::continue_lock() {
  auto expected = count.load();
  while (expected >= 0 && !count.compare_exchange_weak(expected, expected + 1))
    spin_loop_pause();
  if (expected < 0)
    return nullptr;
  return std::unique_ptr<SharedLock>(new SharedLock(count));
}

void ScopeRunner::stop() noexcept {
  std::int64_t expected = 0;
  // Flipping 0 to -1 in one step means no handler can slip in between the last release and the
  // closing; a busy wait is fine because this runs once, when a server is destroyed.
  while (!count.compare_exchange_weak(expected, -1)) {
    if (expected < 0)
      return;
    expected = 0;
    spin_loop_pause();
  }
}

} // namespace web
