#pragma once
// The thread that owns and serves what we put on the clipboard, with its own
// connection: the selection protocol needs the owner to answer each request
// while the caller is blocked in its command, and the owner must outlive the
// paste to keep serving the user's restored content.
//
// Its jobs, one file each: the thread and our ownership
// (x11_clipboard_server.cpp), answering readers (x11_selection_answers.cpp),
// large transfers (x11_incr_transfers.*), the paste's fetch
// (x11_paste_fetch.*), putting the user's content back
// (x11_clipboard_restore.cpp) and the hand-over to a clipboard manager at exit
// (x11_clipboard_handover.cpp).

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/linux/x11_incr_transfers.h"
#include "platform/linux/x11_paste_fetch.h"
#include "platform/linux/x11_served_content.h"

namespace tolvek::platform::x11 {

class ClipboardServer {
 public:
  static Result<std::unique_ptr<ClipboardServer>> start(const char* display_name);
  ~ClipboardServer();
  ClipboardServer(const ClipboardServer&) = delete;
  ClipboardServer& operator=(const ClipboardServer&) = delete;

  bool alive() const { return !broken_; }

  // Takes the clipboard and serves `utf8` under the text targets.
  Status own_text(const std::string& utf8);
  FetchState wait_for_fetch(std::chrono::milliseconds timeout) { return fetch_.wait(timeout); }
  Result<RestoreOutcome> restore(const ClipboardContent& content);
  std::optional<pid_t> owner_process();
  Status serve(const ClipboardContent& content);
  bool hand_over();

 private:
  ClipboardServer(Display* display, int fixes_event, bool client_ids, const int wake[2]);

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  void wake();

  // Runs `work` on the serving thread and answers its result.
  template <typename R>
  R call(std::function<R()> work) {
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    std::future<R> answer = task->get_future();
    {
      std::lock_guard lock(tasks_mutex_);
      tasks_.push_back([task] { (*task)(); });
    }
    wake();
    return answer.get();
  }

  void run();
  void handle_pending_events();
  void handle(const XEvent& event);
  bool older_than_ownership(Time time) const;
  void lost_ownership();
  // Takes the clipboard now and serves `content`.
  Status take_ownership(Served content);
  Result<Time> server_time();

  // Answering readers.
  void answer(const XSelectionRequestEvent& request);
  bool convert(Window requestor, Atom target, Atom property);
  bool convert_each(Window requestor, Atom list_property);
  // Our text reached `requestor`: the paste's fetch when it is the focused
  // application.
  void delivered_to(Window requestor);

  Display* display_;
  int fixes_event_;
  bool client_ids_;
  int wake_read_, wake_write_;
  Window window_ = None;
  Atom clipboard_ = None, targets_ = None, timestamp_ = None, multiple_ = None, save_targets_ = None, manager_ = None,
       time_probe_ = None, save_list_ = None;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> broken_{false};

  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;

  // Serving thread only.
  bool owns_ = false;
  bool serving_text_ = false;  // the text of the current paste, not restored content
  Served served_;
  Time owned_since_ = CurrentTime;
  Time text_time_ = CurrentTime;
  IncrTransfers transfers_;
  bool hand_over_answered_ = false;
  bool hand_over_taken_ = false;
  // The reader of the request being answered, once our text is in its
  // property; None otherwise.
  Window text_sent_to_ = None;

  // Shared with callers.
  PasteFetch fetch_;
};

}  // namespace tolvek::platform::x11
