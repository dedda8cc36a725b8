#include "platform/linux/x11_paste_fetch.h"

#include <fmt/format.h>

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
  }
  changed_.notify_all();
}

FetchState PasteFetch::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return state_ != FetchState::Waiting; });
  return state_;
}

bool read_by_focused_application(Display* display, Window reader, bool client_ids) {
  const std::optional<pid_t> target = window_process(display, focused_window(display), client_ids);
  const std::optional<pid_t> read_by = window_process(display, reader, client_ids);
  if (target && read_by == target) return true;
  LOG_DEBUG(kClipboardLog,
            fmt::format("texte lu par un autre client que l'application au premier plan (pid {} / {})",
                        read_by ? std::to_string(*read_by) : "?", target ? std::to_string(*target) : "?"));
  return false;
}

}  // namespace tolvek::platform::x11
