#include "web/mutex.hpp"
#include "web/scope_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Time given to a thread to reach a blocking call; the assertions hold whatever it is.
constexpr auto settle = 100ms;

TEST(ScopeRunner, GrantsLocksWhileOpen) {
  web::ScopeRunner runner;
  auto first = runner.continue_lock();
  auto second = std::async(std::launch::async, [&] { return runner.continue_lock(); }).get();
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
}

TEST(ScopeRunner, StopOnAnIdleRunnerRefusesEveryLaterLock) {
  web::ScopeRunner runner;
  runner.continue_lock().reset();
  runner.stop();
  EXPECT_EQ(runner.continue_lock(), nullptr);
  EXPECT_EQ(runner.continue_lock(), nullptr);
  runner.stop(); // a second stop returns at once
  EXPECT_EQ(runner.continue_lock(), nullptr);
}

TEST(ScopeRunner, StopWaitsForLiveLocksIncludingOnesTakenMeanwhile) {
  web::ScopeRunner runner;
  auto held = runner.continue_lock();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    runner.stop();
    stopped = true;
  });
  std::this_thread::sleep_for(settle);
  EXPECT_FALSE(stopped);

  // The gate closes only when the count reaches zero, so a lock taken during the wait succeeds.
  auto late = runner.continue_lock();
  ASSERT_NE(late, nullptr);
  held.reset();
  std::this_thread::sleep_for(settle);
  EXPECT_FALSE(stopped);

  late.reset();
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(runner.continue_lock(), nullptr);
}

TEST(ScopeRunner, ManyThreadsEnterAndLeaveBeforeStop) {
  web::ScopeRunner runner;
  std::atomic<int> inside{0}, entered{0};
  std::atomic<bool> closed{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        auto lock = runner.continue_lock();
        if (!lock)
          return;
        ++inside;
        EXPECT_FALSE(closed); // nobody is admitted after stop has returned
        ++entered;
        --inside;
      }
    });
  std::this_thread::sleep_for(10ms);
  runner.stop();
  closed = true;
  EXPECT_EQ(inside, 0);
  for (auto& worker : workers)
    worker.join();
  EXPECT_GT(entered, 0);
}

TEST(LockGuard, HoldsUntilUnlockAndNeverUnlocksTwice) {
  web::Mutex mutex;
  {
    web::LockGuard guard(mutex);
    auto blocked = std::async(std::launch::async, [&] { web::LockGuard other(mutex); });
    EXPECT_EQ(blocked.wait_for(settle), std::future_status::timeout);
    guard.unlock();
    blocked.get();
    mutex.lock(); // a second unlock by the guard's destructor would release this
  }
  auto waiting = std::async(std::launch::async, [&] { web::LockGuard other(mutex); });
  EXPECT_EQ(waiting.wait_for(settle), std::future_status::timeout);
  mutex.unlock();
  waiting.get();
}

} // namespace
