#pragma once
// Whether the focused application fetched the text of the paste. A clipboard
// manager reads the clipboard at every change of owner, before the focused
// application has even seen Ctrl+V: only a read by a client of the focused
// window's process counts.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clipboard.h"
#include "platform/linux/x11_selection_data.h"

namespace tolvek::platform::x11 {

// How long the focused application must not read the text again before
// its fetch counts as done: a browser reads the text once as it sees the new
// owner, often before the keys reach its page, and again when the page
// handles Ctrl+V; only that read is pasted.
inline constexpr std::chrono::milliseconds kReadAgainQuiet{200};

// The state a paste waits on, set by the serving thread.
class PasteFetch {
 public:
  // A new text went on the clipboard.
  void reset();
  void fetched() { settle(FetchState::Fetched); }
  void taken_over() { settle(FetchState::TakenOver); }
  // Any thread. Fetched only once the focused application has not read the
  // text again for kReadAgainQuiet (or at the time-out).
  FetchState wait(std::chrono::milliseconds timeout);

 private:
  // Only the first outcome after a reset counts; a read again of the text
  // only moves the time of the last read.
  void settle(FetchState outcome);

  std::mutex mutex_;
  std::condition_variable changed_;
  FetchState state_ = FetchState::Waiting;
  std::chrono::steady_clock::time_point last_read_;
};

// Whether `reader` belongs to the process of the window with the focus.
bool read_by_focused_application(Display* display, Window reader, bool client_ids);

}  // namespace tolvek::platform::x11
