#pragma once
// The barrier the coupled chains meet at. std::barrier, except on Windows:
// GCC 12's for mingw-w64 (built on its atomic waits, which have no futex
// there) hangs with both threads asleep under wine; there the barrier is a
// mutex and a condition variable, which order the memory as it does.
#ifdef _WIN32
#include <condition_variable>
#include <cstddef>
#include <mutex>
#else
#include <barrier>
#endif

namespace migrastat::platform {

#ifdef _WIN32
class Barrier {
 public:
  explicit Barrier(std::ptrdiff_t count) : count_(count) {}
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t phase = phase_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++phase_;
      lock.unlock();
      everyone_.notify_all();
      return;
    }
    everyone_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable everyone_;
  const std::ptrdiff_t count_;
  std::ptrdiff_t arrived_ = 0;
  std::size_t phase_ = 0;
};
#else
using Barrier = std::barrier<>;
#endif

}  // namespace migrastat::platform
