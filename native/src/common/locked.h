/*
 * Keeps a value and its mutex together, so that reading, replacing or working on it in place each
 * happens under the lock.
 */
#pragma once
// A value behind its own lock.
#include <mutex>

namespace tolvek {

template <typename T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  // The lock is held while f runs, so f must not call back into the same object: the mutex is not
  // recursive.
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(value_);
  }
  T copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace tolvek
