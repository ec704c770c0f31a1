#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace web {

/// One processor spin-wait hint (PAUSE on x86-64).
void spin_loop_pause() noexcept;

/// Lock-free gate that completion handlers pass before touching a server that may be going away.
class ScopeRunner {
  /// Number of live locks, or -1 once stopped.
  std::atomic<std::int64_t> count{0};

public:
  /// Proof that a handler is inside the gate; leaving releases it.
  class SharedLock {
    friend class ScopeRunner;
    std::atomic<std::int64_t>& count;
    explicit SharedLock(std::atomic<std::int64_t>& count) noexcept : count(count) {}

  public:
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
    /// Leaves the gate.
    ~SharedLock() { count.fetch_sub(1); }
  };

  /// A lock while the gate is open, or an empty pointer once it has been stopped.
  std::unique_ptr<SharedLock> continue_lock();

  /// Closes the gate for good, waiting until every live lock has been released.
  void stop() noexcept;
};

} // namespace web
