// GoogleTest's Notification for the Windows builds: their win32 threads
// model has no std::mutex or std::condition_variable, which GoogleTest's own
// version uses. GoogleTest needs it only for tests of its own threading
// (none of ours start threads that wait on it), so an atomic flag waited on
// by spinning does. Included before everything else in GoogleTest and in the
// test programs; it must not include <windows.h>, whose macros would rename
// members (CreateDesktop) in the tests but not in the code under test.
#pragma once

#ifdef _WIN32
#include <atomic>

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1
#endif
