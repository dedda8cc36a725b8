// The CLIPBOARD selection of X11.
//
// Reading goes over a short-lived connection of the calling thread (open to
// close). What we put on the clipboard is owned and served by a thread of our
// own with its own connection: the selection protocol needs the owner to
// answer each request while the caller is blocked in its command, and the
// owner must outlive the paste to keep serving the user's restored content.
//
// A clipboard manager reads the clipboard at every change of owner, before
// the focused application has even seen Ctrl+V: only a read by a client of
// the focused window's process counts as the paste's fetch.

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "common/log.h"
#include "common/thread_name.h"
#include "platform/clipboard.h"
#include "platform/linux/backends.h"
#include "platform/linux/x11_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>
#undef Status

namespace tolvek::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long one answer of the owner may take (the list of targets, one
// target, one piece of a large transfer).
constexpr milliseconds kAnswerTimeout{1000};
// A large transfer whose reader stops taking pieces is given up after this.
constexpr milliseconds kStalledTransfer{5000};
// How long the hand-over to a clipboard manager may take at exit.
constexpr milliseconds kHandOverTimeout{2000};
// Data above this size goes in pieces (INCR), whatever the server accepts.
constexpr size_t kLargestProperty = 256 * 1024;

constexpr std::string_view kLogTarget = "velkaro_tolvek_lib::clipboard";

// Targets that describe the selection instead of holding its data.
constexpr const char* kMetaTargets[] = {"TARGETS", "MULTIPLE",         "TIMESTAMP",       "SAVE_TARGETS",
                                        "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "_GTK_TEXT_BUFFER_CONTENTS"};

bool is_meta_target(const std::string& name) {
  return std::find_if(std::begin(kMetaTargets), std::end(kMetaTargets),
                      [&](const char* meta) { return name == meta; }) != std::end(kMetaTargets);
}

std::string display_label(const char* display_name) {
  const char* name = display_name != nullptr ? display_name : XDisplayName(nullptr);
  return name != nullptr ? name : "";
}

// Bytes per unit as the protocol counts them; Xlib hands 32-bit units to and
// from the client as longs.
size_t unit_size(int format) { return format == 32 ? 4 : format == 16 ? 2 : 1; }

std::string from_xlib_units(const unsigned char* data, unsigned long count, int format) {
  std::string bytes;
  if (format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    bytes.resize(count * 4);
    for (unsigned long i = 0; i < count; ++i) {
      const auto unit = static_cast<uint32_t>(longs[i]);
      std::memcpy(bytes.data() + i * 4, &unit, 4);
    }
  } else if (format == 16) {
    const auto* shorts = reinterpret_cast<const short*>(data);
    bytes.resize(count * 2);
    for (unsigned long i = 0; i < count; ++i) {
      const auto unit = static_cast<uint16_t>(shorts[i]);
      std::memcpy(bytes.data() + i * 2, &unit, 2);
    }
  } else {
    bytes.assign(reinterpret_cast<const char*>(data), count);
  }
  return bytes;
}

// Writes units [first, first + count) of `bytes` to a property.
void change_property(Display* display, Window window, Atom property, Atom type, int format, const std::string& bytes,
                     size_t first, size_t count, int mode = PropModeReplace) {
  if (format == 32 || format == 16) {
    std::vector<long> longs;
    std::vector<short> shorts;
    const unsigned char* data = nullptr;
    if (format == 32) {
      longs.resize(count);
      for (size_t i = 0; i < count; ++i) {
        uint32_t unit = 0;
        std::memcpy(&unit, bytes.data() + (first + i) * 4, 4);
        longs[i] = static_cast<long>(unit);
      }
      data = reinterpret_cast<const unsigned char*>(longs.data());
    } else {
      shorts.resize(count);
      for (size_t i = 0; i < count; ++i) {
        uint16_t unit = 0;
        std::memcpy(&unit, bytes.data() + (first + i) * 2, 2);
        shorts[i] = static_cast<short>(unit);
      }
      data = reinterpret_cast<const unsigned char*>(shorts.data());
    }
    XChangeProperty(display, window, property, type, format, mode, data, static_cast<int>(count));
    return;
  }
  XChangeProperty(display, window, property, type, 8, mode,
                  reinterpret_cast<const unsigned char*>(bytes.data() + first), static_cast<int>(count));
}

// A property read whole, deleting it: the owner of a large transfer takes the
// deletion as the signal for the next piece.
struct PropertyValue {
  Atom type = None;
  int format = 8;
  std::string bytes;
};

std::optional<PropertyValue> take_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format,
                                        &count, &after, &data);
  if (status != Success) return std::nullopt;
  PropertyValue value{type, format == 0 ? 8 : format, ""};
  if (data != nullptr) {
    value.bytes = from_xlib_units(data, count, value.format);
    XFree(data);
  }
  return value;
}

// UTF-8 to ISO 8859-1, for the clients that still ask for STRING; what it
// cannot hold becomes "?".
std::string latin1_of(const std::string& utf8) {
  std::string out;
  for (char32_t c : x11::decode_utf8(utf8)) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

// One representation we serve, atoms resolved on the serving connection.
struct ServedItem {
  Atom target = None;
  Atom type = None;
  int format = 8;
  std::string bytes;
};
using Served = std::shared_ptr<const std::vector<ServedItem>>;

// A large transfer in progress towards one reader.
struct Transfer {
  Window requestor = None;
  Atom property = None;
  Served content;  // keeps the data alive while the clipboard moves on
  size_t item = 0;
  size_t next_unit = 0;
  bool finished_data = false;
  Clock::time_point last_progress;
};

// The serving thread and what it shares with the callers.
class Server {
 public:
  static Result<std::unique_ptr<Server>> start(const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) {
      return make_error(fmt::format("impossible d'ouvrir l'affichage X « {} »", display_label(display_name)));
    }
    int fixes_event = 0, fixes_error = 0;
    if (!XFixesQueryExtension(display, &fixes_event, &fixes_error)) {
      XCloseDisplay(display);
      return make_error("l'extension XFIXES manque au serveur X");
    }
    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      XCloseDisplay(display);
      return make_error(fmt::format("canal de réveil indisponible : {}", std::strerror(errno)));
    }
    const bool client_ids = x11::has_client_ids(display);
    return std::unique_ptr<Server>(new Server(display, fixes_event, client_ids, wake));
  }

  ~Server() {
    stopping_ = true;
    wake();
    thread_.join();
    // Errors that closing flushes out still belong to us.
    XCloseDisplay(display_);
    x11::unwatch_errors(display_);
    close(wake_read_);
    close(wake_write_);
  }

  bool alive() const { return !broken_; }

  Status own_text(const std::string& utf8) {
    const std::string latin1 = latin1_of(utf8);
    return call<Status>([&, latin1] {
      auto items = std::make_shared<std::vector<ServedItem>>();
      const Atom utf8_string = atom("UTF8_STRING"), plain_utf8 = atom("text/plain;charset=utf-8");
      items->push_back({utf8_string, utf8_string, 8, utf8});
      items->push_back({plain_utf8, plain_utf8, 8, utf8});
      items->push_back({atom("TEXT"), utf8_string, 8, utf8});
      items->push_back({XA_STRING, XA_STRING, 8, latin1});
      // A change of owner the server announced before this one must not be
      // taken for a client taking our text.
      XSync(display_, False);
      handle_pending_events();
      auto time = server_time();
      if (!time) return Status(make_error(time.error()));
      XSetSelectionOwner(display_, clipboard_, window_, *time);
      if (XGetSelectionOwner(display_, clipboard_) != window_) {
        return Status(make_error("le serveur X a refusé la propriété du presse-papier"));
      }
      {
        std::lock_guard lock(shared_mutex_);
        fetch_ = FetchState::Waiting;
      }
      served_ = std::move(items);
      owns_ = true;
      owned_since_ = *time;
      text_time_ = *time;
      serving_text_ = true;
      return Status();
    });
  }

  Result<RestoreOutcome> restore(const ClipboardContent& content) {
    return call<Result<RestoreOutcome>>([&]() -> Result<RestoreOutcome> {
      // Whatever the server said before now (another owner, a client's
      // request) is handled first, so the decision below sees it.
      XSync(display_, False);
      handle_pending_events();
      if (!serving_text_ || !owns_) return RestoreOutcome::LeftToNewerOwner;
      auto items = std::make_shared<std::vector<ServedItem>>();
      for (const ClipboardItem& item : content) {
        items->push_back({atom(item.target.c_str()), atom(item.type.c_str()), item.format, item.bytes});
      }
      // Stamped with the time of our text: the server ignores the change
      // when any client took the clipboard after it, so a newer copy of the
      // user's is never overwritten.
      const Window new_owner = items->empty() ? None : window_;
      XSetSelectionOwner(display_, clipboard_, new_owner, text_time_);
      const Window owner = XGetSelectionOwner(display_, clipboard_);
      if (auto error = x11::take_error(display_)) return make_error(*error);
      serving_text_ = false;
      if (owner != new_owner) {
        owns_ = false;
        served_.reset();
        return RestoreOutcome::LeftToNewerOwner;
      }
      owns_ = new_owner != None;
      served_ = std::move(items);
      owned_since_ = text_time_;
      return RestoreOutcome::Restored;
    });
  }

  std::optional<pid_t> owner_process() {
    return call<std::optional<pid_t>>([&]() -> std::optional<pid_t> {
      const Window owner = XGetSelectionOwner(display_, clipboard_);
      if (owner == None) return std::nullopt;
      auto pid = pid_of(owner);
      (void)x11::take_error(display_);
      return pid;
    });
  }

  Status serve(const ClipboardContent& content) {
    return call<Status>([&]() -> Status {
      XSync(display_, False);
      handle_pending_events();
      auto items = std::make_shared<std::vector<ServedItem>>();
      for (const ClipboardItem& item : content) {
        items->push_back({atom(item.target.c_str()), atom(item.type.c_str()), item.format, item.bytes});
      }
      auto time = server_time();
      if (!time) return Status(make_error(time.error()));
      XSetSelectionOwner(display_, clipboard_, window_, *time);
      if (XGetSelectionOwner(display_, clipboard_) != window_) {
        return Status(make_error("le serveur X a refusé la propriété du presse-papier"));
      }
      served_ = std::move(items);
      owns_ = true;
      owned_since_ = *time;
      serving_text_ = false;
      return Status();
    });
  }

  FetchState wait_for_fetch(milliseconds timeout) {
    std::unique_lock lock(shared_mutex_);
    shared_changed_.wait_for(lock, timeout, [&] { return fetch_ != FetchState::Waiting; });
    return fetch_;
  }

  // Asks the clipboard manager to take over the content we serve (the
  // user's, put back after a paste) and keeps serving until it answers: the
  // manager reads everything before it replies.
  bool hand_over() {
    return call<bool>([&] {
      XSync(display_, False);
      handle_pending_events();
      if (!owns_ || serving_text_ || !served_ || served_->empty()) return false;
      if (XGetSelectionOwner(display_, manager_) == None) return false;
      std::vector<long> targets;
      for (const ServedItem& item : *served_) targets.push_back(static_cast<long>(item.target));
      XChangeProperty(display_, window_, save_list_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
      auto time = server_time();
      if (!time) return false;
      hand_over_answered_ = false;
      hand_over_taken_ = false;
      XConvertSelection(display_, manager_, save_targets_, save_list_, window_, *time);
      XFlush(display_);
      const auto deadline = Clock::now() + kHandOverTimeout;
      while (true) {
        handle_pending_events();
        drop_stalled_transfers();
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (hand_over_answered_ || left.count() <= 0) break;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
        if (fd.revents & (POLLHUP | POLLERR)) break;
      }
      return hand_over_taken_;
    });
  }

 private:
  Server(Display* display, int fixes_event, bool client_ids, const int wake[2])
      : display_(display),
        fixes_event_(fixes_event),
        client_ids_(client_ids),
        wake_read_(wake[0]),
        wake_write_(wake[1]) {
    x11::watch_errors(display_);
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    timestamp_ = atom("TIMESTAMP");
    multiple_ = atom("MULTIPLE");
    save_targets_ = atom("SAVE_TARGETS");
    manager_ = atom("CLIPBOARD_MANAGER");
    incr_ = atom("INCR");
    net_wm_pid_ = atom("_NET_WM_PID");
    time_probe_ = atom("_TOLVEK_CLIPBOARD_TIME");
    save_list_ = atom("_TOLVEK_CLIPBOARD_SAVE");
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard_, XFixesSetSelectionOwnerNotifyMask);
    const long max_request =
        XExtendedMaxRequestSize(display_) > 0 ? XExtendedMaxRequestSize(display_) : XMaxRequestSize(display_);
    largest_property_ = std::min(kLargestProperty, static_cast<size_t>(max_request) * 4 - 1024);
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void wake() {
    const char byte = 1;
    (void)!write(wake_write_, &byte, 1);
  }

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

  void run() {
    set_current_thread_name("tolvek-clipboard");
    while (!stopping_) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(tasks_mutex_);
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task();
      handle_pending_events();
      drop_stalled_transfers();
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_read_, POLLIN, 0}};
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

  void handle_pending_events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
    (void)x11::take_error(display_);  // a reader that vanished mid-answer
  }

  void handle(const XEvent& event) {
    if (event.type == SelectionRequest) {
      answer(event.xselectionrequest);
    } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) {
      if (!older_than_ownership(event.xselectionclear.time)) lost_ownership();
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      continue_transfer(event.xproperty.window, event.xproperty.atom);
    } else if (event.type == SelectionNotify && event.xselection.selection == manager_ &&
               event.xselection.target == save_targets_) {
      hand_over_answered_ = true;
      hand_over_taken_ = event.xselection.property != None;
    } else if (event.type == fixes_event_ + XFixesSelectionNotify) {
      const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
      if (notify.selection == clipboard_ && notify.owner != window_ &&
          !older_than_ownership(notify.selection_timestamp)) {
        lost_ownership();
      }
    }
  }

  // Events are handled after the fact; one about an owner that came before
  // our current ownership says nothing about it.
  bool older_than_ownership(Time time) const {
    return owns_ && time != CurrentTime && static_cast<long>(time - owned_since_) < 0;
  }

  void lost_ownership() {
    owns_ = false;
    served_.reset();
    if (serving_text_) {
      std::lock_guard lock(shared_mutex_);
      if (fetch_ == FetchState::Waiting) fetch_ = FetchState::TakenOver;
    }
    shared_changed_.notify_all();
  }

  void delivered() {
    if (!serving_text_) return;
    {
      std::lock_guard lock(shared_mutex_);
      if (fetch_ == FetchState::Waiting) fetch_ = FetchState::Fetched;
    }
    shared_changed_.notify_all();
  }

  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Old clients name no property: the target then serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = owns_ && served_ && request.selection == clipboard_ && request.owner == window_ &&
                      (request.time == CurrentTime || request.time >= owned_since_);
    text_sent_to_ = None;
    if (ours) {
      const bool converted = request.target == multiple_
                                 ? request.property != None && convert_each(request.requestor, request.property)
                                 : convert(request.requestor, request.target, property);
      if (converted) reply.property = property;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    if (text_sent_to_ == None) {
      XFlush(display_);
      return;
    }
    // The reader has the text only once the server has queued this notice
    // for it: a key sent after the paste would otherwise overtake the text.
    XSync(display_, False);
    delivered_to(text_sent_to_);
  }

  // Writes one target to a property of the reader's window; false when we
  // do not offer it.
  bool convert(Window requestor, Atom target, Atom property) {
    if (target == targets_) {
      std::vector<long> list = {static_cast<long>(targets_), static_cast<long>(timestamp_),
                                static_cast<long>(save_targets_)};
      for (const ServedItem& item : *served_) list.push_back(static_cast<long>(item.target));
      XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      return true;
    }
    if (target == timestamp_) {
      const long stamp = static_cast<long>(owned_since_);
      XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
      return true;
    }
    for (size_t i = 0; i < served_->size(); ++i) {
      const ServedItem& item = (*served_)[i];
      if (item.target != target) continue;
      if (item.bytes.size() > largest_property_) {
        start_transfer(requestor, property, i);
      } else {
        change_property(display_, requestor, property, item.type, item.format, item.bytes, 0,
                        item.bytes.size() / unit_size(item.format));
        text_sent_to_ = requestor;
      }
      return true;
    }
    return false;
  }

  // MULTIPLE, as clipboard managers ask: the reader's property lists
  // (target, property) pairs. A target we cannot convert is replaced by None
  // in the list, which is how the reader learns of it.
  bool convert_each(Window requestor, Atom list_property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, requestor, list_property, 0, 0x1FFFFFFF, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data);
    if (status != Success || data == nullptr || format != 32) {
      if (data != nullptr) XFree(data);
      return false;
    }
    const auto* listed = reinterpret_cast<const long*>(data);
    std::vector<long> pairs(listed, listed + (count - count % 2));
    XFree(data);
    bool refused = false;
    for (size_t i = 0; i < pairs.size(); i += 2) {
      const auto target = static_cast<Atom>(pairs[i]), property = static_cast<Atom>(pairs[i + 1]);
      if (property == None || target == multiple_ || !convert(requestor, target, property)) {
        pairs[i] = None;
        refused = true;
      }
    }
    if (refused) {
      XChangeProperty(display_, requestor, list_property, type, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    }
    return true;
  }

  // Our text reached `requestor`. It is the paste's fetch only when the
  // reader is the application that got Ctrl+V: the focused window's process.
  void delivered_to(Window requestor) {
    if (!serving_text_) return;
    const std::optional<pid_t> target = pid_of(x11::focused_window(display_));
    const std::optional<pid_t> reader = pid_of(requestor);
    if (!target || reader != target) {
      LOG_DEBUG(kLogTarget,
                fmt::format("texte lu par un autre client que l'application au premier plan (pid {} / {})",
                            reader ? std::to_string(*reader) : "?", target ? std::to_string(*target) : "?"));
      return;
    }
    delivered();
  }

  std::optional<pid_t> pid_of(Window window) { return x11::window_process(display_, window, client_ids_); }

  void start_transfer(Window requestor, Atom property, size_t item) {
    // Deletions of the reader's property drive the transfer.
    XSelectInput(display_, requestor, PropertyChangeMask);
    const long size = static_cast<long>((*served_)[item].bytes.size());
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_.push_back({requestor, property, served_, item, 0, false, Clock::now()});
  }

  void continue_transfer(Window requestor, Atom property) {
    auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
      return transfer.requestor == requestor && transfer.property == property;
    });
    if (found == transfers_.end()) return;
    Transfer& transfer = *found;
    const ServedItem& item = (*transfer.content)[transfer.item];
    const size_t unit = unit_size(item.format);
    const size_t total_units = item.bytes.size() / unit;
    if (transfer.finished_data) {
      // The reader took the empty closing piece.
      XSelectInput(display_, requestor, NoEventMask);
      const bool of_current = transfer.content == served_;
      transfers_.erase(found);
      if (of_current) delivered_to(requestor);
      return;
    }
    const size_t count = std::min(largest_property_ / unit, total_units - transfer.next_unit);
    change_property(display_, requestor, property, item.type, item.format, item.bytes, transfer.next_unit, count);
    transfer.next_unit += count;
    // A piece of no data ends the transfer.
    transfer.finished_data = count == 0;
    transfer.last_progress = Clock::now();
    XFlush(display_);
  }

  void drop_stalled_transfers() {
    const auto now = Clock::now();
    std::erase_if(transfers_, [&](const Transfer& transfer) {
      if (now - transfer.last_progress < kStalledTransfer) return false;
      XSelectInput(display_, transfer.requestor, NoEventMask);
      return true;
    });
  }

  // A server timestamp: the time of an empty change to our own property.
  Result<Time> server_time() {
    XChangeProperty(display_, window_, time_probe_, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    const bool got = x11::wait_for_event(
        display_, event,
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == time_probe_;
        },
        Clock::now() + kAnswerTimeout);
    if (!got) return make_error("le serveur X ne donne pas l'heure");
    return event.xproperty.time;
  }

  Display* display_;
  int fixes_event_;
  bool client_ids_;
  int wake_read_, wake_write_;
  Window window_ = None;
  Atom clipboard_ = None, targets_ = None, timestamp_ = None, multiple_ = None, save_targets_ = None, manager_ = None,
       incr_ = None, net_wm_pid_ = None, time_probe_ = None, save_list_ = None;
  size_t largest_property_ = kLargestProperty;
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
  std::vector<Transfer> transfers_;
  bool hand_over_answered_ = false;
  bool hand_over_taken_ = false;

  // Shared with callers.
  std::mutex shared_mutex_;
  std::condition_variable shared_changed_;
  FetchState fetch_ = FetchState::Waiting;
  // The reader of the request being answered, once our text is in its
  // property; None otherwise.
  Window text_sent_to_ = None;

  friend class X11Clipboard;
};

// Reading the clipboard from the calling thread.
class Reader {
 public:
  explicit Reader(Display* display) : display_(display) {
    x11::watch_errors(display_);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    property_ = XInternAtom(display_, "_TOLVEK_CLIPBOARD_READ", False);
    incr_ = XInternAtom(display_, "INCR", False);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
  }
  ~Reader() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    x11::unwatch_errors(display_);
  }

  Result<ClipboardContent> snapshot() {
    ClipboardContent content;
    if (XGetSelectionOwner(display_, clipboard_) == None) return content;
    auto listed = convert(XInternAtom(display_, "TARGETS", False));
    if (!listed) return make_error(listed.error());
    if (!*listed || (*listed)->format != 32) {
      return make_error("l'application propriétaire du presse-papier ne donne pas la liste de ses formats");
    }
    std::vector<Atom> targets;
    const std::string& list = (*listed)->bytes;
    for (size_t i = 0; i + 4 <= list.size(); i += 4) {
      uint32_t target = 0;
      std::memcpy(&target, list.data() + i, 4);
      if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
    }
    for (Atom target : targets) {
      const std::string name = x11::atom_name(display_, target);
      if (name.empty() || is_meta_target(name)) continue;
      auto value = convert(target);
      if (!value) return make_error(value.error());
      // A target the owner lists but will not convert is left out.
      if (!*value) continue;
      content.push_back({name, x11::atom_name(display_, (*value)->type), (*value)->format, std::move((*value)->bytes)});
    }
    return content;
  }

 private:
  // The owner's answer for one target; nullopt when it refuses that target.
  Result<std::optional<PropertyValue>> convert(Atom target) {
    forget_property_events();
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XEvent event;
    const bool answered = x11::wait_for_event(
        display_, event,
        [&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.target == target;
        },
        Clock::now() + kAnswerTimeout);
    if (!answered) return make_error("l'application propriétaire du presse-papier ne répond pas");
    if (event.xselection.property == None) return std::optional<PropertyValue>();
    auto value = take_property(display_, window_, property_);
    if (!value) return std::optional<PropertyValue>();
    if (value->type != incr_) return std::optional<PropertyValue>(std::move(*value));
    // Large data: the owner writes piece after piece, each once we deleted
    // the previous one, and ends with an empty piece. A new value counts
    // only after the notice of our own deletion: the one queued before it
    // is the announcement we just read.
    PropertyValue whole{None, 8, ""};
    bool deleted = false;
    while (true) {
      const bool more = x11::wait_for_event(
          display_, event,
          [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_;
          },
          Clock::now() + kAnswerTimeout);
      if (!more) return make_error("l'application propriétaire du presse-papier a interrompu l'envoi");
      if (event.xproperty.state == PropertyDelete) {
        deleted = true;
        continue;
      }
      if (!deleted) continue;
      deleted = false;
      auto piece = take_property(display_, window_, property_);
      if (!piece) return make_error("morceau illisible dans l'envoi du presse-papier");
      if (piece->bytes.empty()) break;
      whole.type = piece->type;
      whole.format = piece->format;
      whole.bytes += piece->bytes;
    }
    return std::optional<PropertyValue>(std::move(whole));
  }

  // Drops the notices about our property left from earlier answers, before
  // a new question: none of them is about the coming answer.
  void forget_property_events() {
    XEvent event;
    while (XCheckWindowEvent(display_, window_, PropertyChangeMask, &event)) {
    }
  }

  Display* display_;
  Window window_ = None;
  Atom clipboard_ = None, property_ = None, incr_ = None;
};

class X11Clipboard final : public Clipboard {
 public:
  explicit X11Clipboard(const char* display_name) {
    if (display_name != nullptr) display_name_ = display_name;
  }

  Status open() override {
    const char* name = display_name_ ? display_name_->c_str() : nullptr;
    if (!server_ || !server_->alive()) {
      server_.reset();
      auto started = Server::start(name);
      if (!started) return make_error(started.error());
      server_ = std::move(*started);
    }
    if (!reader_) {
      Display* display = XOpenDisplay(name);
      if (display == nullptr) {
        return make_error(fmt::format("impossible d'ouvrir l'affichage X « {} »", display_label(name)));
      }
      reader_ = std::make_unique<Reader>(display);
    }
    return {};
  }

  void close() override { reader_.reset(); }

  Result<ClipboardContent> snapshot() override {
    if (!reader_) return make_error("presse-papier non ouvert");
    return reader_->snapshot();
  }

  Status set_text(const std::string& utf8) override {
    if (!server_) return make_error("presse-papier non ouvert");
    return server_->own_text(utf8);
  }

  FetchState wait_for_fetch(milliseconds timeout) override {
    if (!server_) return FetchState::Waiting;
    return server_->wait_for_fetch(timeout);
  }

  Result<RestoreOutcome> restore(const ClipboardContent& content) override {
    if (!server_) return make_error("presse-papier non ouvert");
    return server_->restore(content);
  }

  std::optional<uint32_t> owner_process() override {
    if (!server_) return std::nullopt;
    auto pid = server_->owner_process();
    if (!pid || *pid <= 0) return std::nullopt;
    return static_cast<uint32_t>(*pid);
  }

  Status serve(const ClipboardContent& content) override {
    if (!server_) return make_error("presse-papier non ouvert");
    return server_->serve(content);
  }

  bool hand_over_to_manager() override { return server_ && server_->alive() && server_->hand_over(); }

 private:
  std::optional<std::string> display_name_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace

std::unique_ptr<Clipboard> make_x11_clipboard(const char* display_name) {
  return std::make_unique<X11Clipboard>(display_name);
}

}  // namespace tolvek::platform
