#pragma once

#include <mutex>

namespace web {

/// Exclusive, non-recursive mutex of the servers' shared sets and queues.
class Mutex {
  std::mutex mutex;

public:
  /// Blocks until this thread holds the mutex.
  void lock() { mutex.lock(); }
  /// Releases the mutex.
  void unlock() { mutex.unlock(); }
};

/// Scoped holder of a `Mutex` that may let go before the end of its scope.
class LockGuard {
  Mutex& mutex;
  bool locked;

public:
  /// Locks `mutex` for the life of the guard.
  explicit LockGuard(Mutex& mutex) : mutex(mutex), locked(true) { mutex.lock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  /// Releases the mutex early; the destructor then leaves it alone.
  void unlock() {
    mutex.unlock();
    locked = false;
  }
  /// Releases the mutex unless `unlock` already did.
  ~LockGuard() {
    if (locked)
      mutex.unlock();
  }
};

} // namespace web
