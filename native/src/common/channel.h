/*
 * Passes values between threads through a queue that a Sender and a Receiver share by shared_ptr.
 * make_channel() joins the pair; Sender copies are counted, and once the count is zero the waiting
 * calls hand out what is left, then answer nullopt. Destroying the Receiver closes the queue,
 * after which sends fail.
 */
#pragma once
// Channels between threads: unbounded (LED and mode reports), bounded with a
// non-blocking send (audio blocks), and a one-shot reply.
//
// Thread-safe: every method may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvek {

// mutex_ guards the queue, the sender count and the closed flag; capacity_ does not change after
// construction.
template <typename T>
class ChannelCore {
 public:
  explicit ChannelCore(size_t capacity) : capacity_(capacity) {}

  // Non-blocking send: false when the channel is full or closed.
  bool try_send(T value) {
    {
      std::lock_guard lock(mutex_);
      // With capacity 2 a third value is refused until one is received; 0 skips the size test.
      if (receiver_closed_ || (capacity_ != 0 && items_.size() >= capacity_)) return false;
      items_.push_back(std::move(value));
    }
    ready_.notify_one();
    return true;
  }

  // nullopt means empty for now; senders_gone() tells whether a sender is left.
  std::optional<T> try_recv() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  // Waits at most `timeout`; nullopt on time-out or when every sender is gone
  // and nothing is left.
  template <typename Rep, typename Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return !items_.empty() || senders_ == 0; });
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  std::optional<T> recv() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || senders_ == 0; });
    // Empty after the wait means that no sender is left.
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  // Values may still be queued when this is true.
  bool senders_gone() {
    std::lock_guard lock(mutex_);
    return senders_ == 0;
  }

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void drop_sender() {
    {
      std::lock_guard lock(mutex_);
      --senders_;
    }
    // Wakes a waiting receiver so that it sees a count of zero; without this, recv() could wait
    // for good.
    ready_.notify_all();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    // Values that can no longer be received are destroyed at once, under the lock.
    items_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  size_t capacity_;
  size_t senders_ = 0;
  bool receiver_closed_ = false;
};

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) { core_->add_sender(); }
  // A moved-from Sender has no core, so copying or destroying it counts nothing.
  Sender(const Sender& other) : core_(other.core_) { if (core_) core_->add_sender(); }
  Sender(Sender&& other) noexcept = default;
  // The by-value parameter is already counted; after the swap its destructor drops the former
  // core.
  Sender& operator=(Sender other) { std::swap(core_, other.core_); return *this; }
  ~Sender() { if (core_) core_->drop_sender(); }

  bool try_send(T value) const { return core_ && core_->try_send(std::move(value)); }

 private:
  std::shared_ptr<ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  ~Receiver() { if (core_) core_->close_receiver(); }

  // Needs a core: a Receiver that was moved from must not be asked.
  std::optional<T> try_recv() { return core_->try_recv(); }
  std::optional<T> recv() { return core_->recv(); }
  template <typename Rep, typename Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) { return core_->recv_for(timeout); }
  bool senders_gone() { return core_->senders_gone(); }

 private:
  std::shared_ptr<ChannelCore<T>> core_;
};

// capacity 0: unbounded.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(size_t capacity = 0) {
  auto core = std::make_shared<ChannelCore<T>>(capacity);
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace tolvek
