/*
 * Holds the outcome a paste waits on: reset() arms it, settle() records the first outcome and
 * wakes wait(), and read_by_focused_application() tells which reads count as a fetch. One mutex
 * guards both the state and the time of the last read.
 */
#include "platform/linux/x11_paste_fetch.h"

#include <fmt/format.h>

#include <algorithm>

#include "common/log.h"
#include "platform/linux/x11_support.h"

namespace tolvek::platform::x11 {

void PasteFetch::reset() {
  std::lock_guard lock(mutex_);
  state_ = FetchState::Waiting;
}

void PasteFetch::settle(FetchState outcome) {
  {
    std::lock_guard lock(mutex_);
    if (state_ == FetchState::Waiting) state_ = outcome;
    // A read after a take-over leaves the time alone, since state_ is then TakenOver.
    if (outcome == FetchState::Fetched && state_ == FetchState::Fetched) last_read_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

FetchState PasteFetch::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  if (!changed_.wait_until(lock, deadline, [&] { return state_ != FetchState::Waiting; })) return state_;
  while (state_ == FetchState::Fetched) {
    // A read at 300 ms sets the end to 500 ms, another at 450 ms moves it to 650 ms; the caller's
    // deadline caps it.
    const auto quiet_from = std::min(last_read_ + kReadAgainQuiet, deadline);
    if (std::chrono::steady_clock::now() >= quiet_from) break;
    changed_.wait_until(lock, quiet_from);
  }
  return state_;
}

bool read_by_focused_application(Display* display, Window reader, bool client_ids) {
  const std::optional<pid_t> target = window_process(display, focused_window(display), client_ids);
  const std::optional<pid_t> read_by = window_process(display, reader, client_ids);
  // Two unknown processes would compare equal, so the target must be known first.
  if (target && read_by == target) return true;
  LOG_DEBUG(kClipboardLog,
            fmt::format("texte lu par un autre client que l'application au premier plan (pid {} / {})",
                        read_by ? std::to_string(*read_by) : "?", target ? std::to_string(*target) : "?"));
  return false;
}

}  // namespace tolvek::platform::x11
