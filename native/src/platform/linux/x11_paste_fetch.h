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

// The state a paste waits on, set by the serving thread.
class PasteFetch {
 public:
  // A new text went on the clipboard.
  void reset();
  void fetched() { settle(FetchState::Fetched); }
  void taken_over() { settle(FetchState::TakenOver); }
  // Any thread.
  FetchState wait(std::chrono::milliseconds timeout);

 private:
  // Only the first outcome after a reset counts.
  void settle(FetchState outcome);

  std::mutex mutex_;
  std::condition_variable changed_;
  FetchState state_ = FetchState::Waiting;
};

// Whether `reader` belongs to the process of the window with the focus.
bool read_by_focused_application(Display* display, Window reader, bool client_ids);

}  // namespace tolvek::platform::x11
