/*
 * Runs the thread behind the clipboard: public methods queue a task, a byte in a pipe wakes the
 * thread, and the caller blocks until the task's result is back. Each turn of the loop runs queued
 * tasks, then X events, then drops stalled transfers, and sleeps in poll. Ownership state changes
 * on that thread alone, so it has no lock. Tasks that take the clipboard first drain pending
 * events, so that old notices are judged against the old state.
 */
#include "platform/linux/x11_clipboard_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/thread_name.h"
#include "platform/linux/x11_support.h"

namespace tolvek::platform::x11 {

Result<std::unique_ptr<ClipboardServer>> ClipboardServer::start(const char* display_name) {
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) {
    return make_error(fmt::format("impossible d'ouvrir l'affichage X « {} »", display_label(display_name)));
  }
  int fixes_event = 0, fixes_error = 0;
  if (!XFixesQueryExtension(display, &fixes_event, &fixes_error)) {
    XCloseDisplay(display);
    return make_error("l'extension XFIXES manque au serveur X");
  }
  // Both ends are non-blocking: the drain loop in run() ends once the pipe is empty, and a wake-up
  // never blocks on a full pipe, which already holds enough to wake the thread.
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    XCloseDisplay(display);
    return make_error(fmt::format("canal de réveil indisponible : {}", std::strerror(errno)));
  }
  const bool client_ids = has_client_ids(display);
  return std::unique_ptr<ClipboardServer>(new ClipboardServer(display, fixes_event, client_ids, wake));
}

ClipboardServer::ClipboardServer(Display* display, int fixes_event, bool client_ids, const int wake[2])
    : display_(display),
      fixes_event_(fixes_event),
      client_ids_(client_ids),
      wake_read_(wake[0]),
      wake_write_(wake[1]),
      transfers_(display, XInternAtom(display, "INCR", False)) {
  watch_errors(display_);
  clipboard_ = atom("CLIPBOARD");
  targets_ = atom("TARGETS");
  timestamp_ = atom("TIMESTAMP");
  multiple_ = atom("MULTIPLE");
  save_targets_ = atom("SAVE_TARGETS");
  manager_ = atom("CLIPBOARD_MANAGER");
  time_probe_ = atom("_TOLVEK_CLIPBOARD_TIME");
  save_list_ = atom("_TOLVEK_CLIPBOARD_SAVE");
  XSetWindowAttributes attributes{};
  // server_time() depends on this mask: without it no PropertyNotify would arrive for our own
  // window.
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
  XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard_, XFixesSetSelectionOwnerNotifyMask);
  XSync(display_, False);
  // Started last, because the thread uses the connection, the atoms and the window set up above.
  thread_ = std::thread([this] { run(); });
}

ClipboardServer::~ClipboardServer() {
  // Set before the wake-up, so the loop sees it on its next turn; the join must come before the
  // connection and the pipe are closed, as the thread uses both.
  stopping_ = true;
  wake();
  thread_.join();
  // Errors that closing flushes out still belong to us.
  XCloseDisplay(display_);
  unwatch_errors(display_);
  close(wake_read_);
  close(wake_write_);
}

void ClipboardServer::wake() {
  const char byte = 1;
  (void)!write(wake_write_, &byte, 1);
}

Status ClipboardServer::take_ownership(Served content) {
  auto time = server_time();
  if (!time) return make_error(time.error());
  // Xlib reports no refusal here, so the owner is read back. The ownership fields change only
  // after that check: a failure leaves the previous ones as they were.
  XSetSelectionOwner(display_, clipboard_, window_, *time);
  if (XGetSelectionOwner(display_, clipboard_) != window_) {
    return make_error("le serveur X a refusé la propriété du presse-papier");
  }
  served_ = std::move(content);
  owns_ = true;
  owned_since_ = *time;
  return {};
}

Status ClipboardServer::own_text(const std::string& utf8) {
  return call<Status>([&] {
    Served text = served_text(display_, utf8);
    // A change of owner the server announced before this one must not be
    // taken for a client taking our text.
    XSync(display_, False);
    handle_pending_events();
    Status owned = take_ownership(std::move(text));
    if (!owned) return owned;
    fetch_.reset();
    // Kept apart from owned_since_, which serve() moves on: restore() stamps its request with the
    // time of the text.
    text_time_ = owned_since_;
    serving_text_ = true;
    return owned;
  });
}

Status ClipboardServer::serve(const ClipboardContent& content) {
  return call<Status>([&] {
    XSync(display_, False);
    handle_pending_events();
    Status owned = take_ownership(served_content(display_, content));
    if (owned) serving_text_ = false;
    return owned;
  });
}

std::optional<pid_t> ClipboardServer::owner_process() {
  return call<std::optional<pid_t>>([&]() -> std::optional<pid_t> {
    const Window owner = XGetSelectionOwner(display_, clipboard_);
    if (owner == None) return std::nullopt;
    auto pid = window_process(display_, owner, client_ids_);
    (void)take_error(display_);
    return pid;
  });
}

void ClipboardServer::run() {
  set_current_thread_name("tolvek-clipboard");
  while (!stopping_) {
    std::deque<std::function<void()>> tasks;
    {
      // The lock covers only the swap, so callers can queue more work while tasks run.
      std::lock_guard lock(tasks_mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    // Must precede poll: a task's round trip may already have moved events from the socket into
    // Xlib's queue, where poll cannot see them.
    handle_pending_events();
    transfers_.drop_stalled();
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_read_, POLLIN, 0}};
    // The timeout lets stalled transfers be dropped even when no event or task arrives.
    poll(fds, 2, 500);
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(wake_read_, drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      broken_ = true;
      break;
    }
  }
}

void ClipboardServer::handle_pending_events() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    handle(event);
  }
  (void)take_error(display_);  // a reader that vanished mid-answer
}

void ClipboardServer::handle(const XEvent& event) {
  if (event.type == SelectionRequest) {
    answer(event.xselectionrequest);
  } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) {
    if (!older_than_ownership(event.xselectionclear.time)) lost_ownership();
  } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
    const Window reader = event.xproperty.window;
    // A large transfer may end after the content was replaced; only one of the content served now
    // counts as delivered.
    if (Served finished = transfers_.on_deleted(reader, event.xproperty.atom); finished && finished == served_) {
      delivered_to(reader);
    }
  } else if (event.type == SelectionNotify && event.xselection.selection == manager_ &&
             event.xselection.target == save_targets_) {
    hand_over_answered_ = true;
    // In the selection protocol, a property of None means the request was refused.
    hand_over_taken_ = event.xselection.property != None;
  } else if (event.type == fixes_event_ + XFixesSelectionNotify) {
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection == clipboard_ && notify.owner != window_ &&
        !older_than_ownership(notify.selection_timestamp)) {
      lost_ownership();
    }
  }
}

// Events are handled after the fact; one about an owner that came before our
// current ownership says nothing about it.
bool ClipboardServer::older_than_ownership(Time time) const {
  // Time is unsigned, so the difference is read as signed: with ownership since 5000, an event at
  // 4990 gives -10 and is older, while one at 5000 gives 0 and is not. CurrentTime carries no
  // order and is never called older.
  return owns_ && time != CurrentTime && static_cast<long>(time - owned_since_) < 0;
}

// One change of owner can arrive both as SelectionClear and as an XFixes notice, so this may run
// twice for it.
void ClipboardServer::lost_ownership() {
  owns_ = false;
  served_.reset();
  if (serving_text_) fetch_.taken_over();
}

// A server timestamp: the time of an empty change to our own property.
Result<Time> ClipboardServer::server_time() {
  // Appending zero bytes leaves the property's content alone but still makes the server send a
  // timed PropertyNotify.
  XChangeProperty(display_, window_, time_probe_, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  const bool got = wait_for_event(
      display_, event,
      [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == time_probe_;
      },
      Clock::now() + kAnswerTimeout);
  if (!got) return make_error("le serveur X ne donne pas l'heure");
  return event.xproperty.time;
}

}  // namespace tolvek::platform::x11
