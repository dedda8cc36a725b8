/*
 * Keeps X errors per connection, waits for chosen events, finds the process behind a window and
 * decodes UTF-8. Errors arrive through one process-wide handler, which files them under their
 * connection in a map guarded by a mutex; take_error() empties the entry again. The process lookup
 * asks the server first and falls back to window properties, read through cardinal_property().
 */
#include "platform/linux/x11_support.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <poll.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace tolvek::platform::x11 {
namespace {

std::mutex g_mutex;
// Watched connection → its first unread error (empty while none).
std::map<Display*, std::string> g_errors;
XErrorHandler g_previous = nullptr;
std::once_flag g_installed;

// Runs inside Xlib on whichever thread reads the error, hence the lock. Only the first error is
// kept, as later ones are often its consequences.
int keep_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(g_mutex);
    auto found = g_errors.find(display);
    if (found != g_errors.end()) {
      if (found->second.empty()) {
        char text[256] = {0};
        XGetErrorText(display, event->error_code, text, sizeof text);
        // The stored text must not be empty, since an empty one means no error.
        found->second = text[0] != 0 ? text : "erreur X " + std::to_string(event->error_code);
      }
      return 0;
    }
  }
  // Called after the lock is released, so that the earlier handler may take as long as it likes or
  // come back to these functions without a deadlock.
  return g_previous != nullptr ? g_previous(display, event) : 0;
}

Bool matches(Display*, XEvent* event, XPointer wanted) {
  return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(wanted))(*event) ? True : False;
}

}  // namespace

void watch_errors(Display* display) {
  // Installed once only: a second call would store keep_error as its own predecessor, and it would
  // then call itself without end.
  std::call_once(g_installed, [] { g_previous = XSetErrorHandler(keep_error); });
  std::lock_guard lock(g_mutex);
  g_errors[display].clear();
}

void unwatch_errors(Display* display) {
  std::lock_guard lock(g_mutex);
  g_errors.erase(display);
}

std::optional<std::string> take_error(Display* display) {
  std::lock_guard lock(g_mutex);
  auto found = g_errors.find(display);
  if (found == g_errors.end() || found->second.empty()) return std::nullopt;
  std::string text = std::move(found->second);
  // A moved-from string has no guaranteed value, and the entry must read as empty for the next
  // error to be kept.
  found->second.clear();
  return text;
}

bool wait_for_event(Display* display, XEvent& event, const std::function<bool(const XEvent&)>& wanted,
                    std::chrono::steady_clock::time_point deadline) {
  XFlush(display);
  auto* arg = reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&wanted));
  while (true) {
    // The queue is looked at before the deadline, so an event already there is returned even when
    // the time is up.
    if (XCheckIfEvent(display, &event, matches, arg)) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // poll() sees only the socket, not events that Xlib has already moved to its queue, so each
    // sleep is capped: with 120 ms left and nothing arriving, it sleeps 50, 50 and 20 ms.
    poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    XEventsQueued(display, QueuedAfterReading);
  }
}

std::string atom_name(Display* display, Atom atom) {
  if (atom == None) return "";
  char* name = XGetAtomName(display, atom);
  if (name == nullptr) return "";
  std::string out(name);
  XFree(name);
  return out;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    // The last byte of the sequence must lie inside the text; a stray continuation byte has extra
    // = -1 and fails here, before it could index kSmallest.
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // For 0xC3 0xA9 the lead leaves 3, and (3 << 6) | 0x29 gives U+00E9.
      if ((next & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past Unicode's end: 0xC0 0x80 decodes to 0,
    // below the 0x80 that two bytes must reach.
    if (valid && (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    // A broken sequence gives one U+FFFD in all: 0xE2 0x82 followed by "A" gives U+FFFD, then "A".
    if (!valid) {
      out.push_back(U'\uFFFD');
      ++i;
      // Skip the continuation bytes of the broken sequence.
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::optional<unsigned long> cardinal_property(Display* display, Window window, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data);
  std::optional<unsigned long> value;
  // On another type Xlib still reports Success but hands over no items, so type, format and count
  // are all checked.
  if (status == Success && data != nullptr && actual == type && format == 32 && count == 1) {
    value = *reinterpret_cast<const unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  return value;
}

bool has_client_ids(Display* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XResQueryExtension(display, &event, &error) && XResQueryVersion(display, &major, &minor) != 0 &&
         (major > 1 || (major == 1 && minor >= 2));
}

Window focused_window(Display* display) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // None and PointerRoot are special focus values, not windows that a process could own.
  if (focus != None && focus != PointerRoot) return focus;
  const Window root = DefaultRootWindow(display);
  return static_cast<Window>(
      cardinal_property(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW).value_or(None));
}

std::optional<pid_t> window_process(Display* display, Window window, bool client_ids) {
  if (window == None) return std::nullopt;
  if (client_ids) {
    // Any resource of a client identifies it to the server, so the window itself serves as the
    // client here.
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    pid_t pid = -1;
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) == Success) {
      for (long i = 0; i < count && pid <= 0; ++i) {
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&ids[i]);
      }
      XResClientIdsDestroy(count, ids);
    }
    // Without a usable answer the search goes on with the window properties below.
    if (pid > 0) return pid;
  }
  const Window root = DefaultRootWindow(display);
  // Climbs from the window towards the root, which is not asked itself; the bound limits the round
  // trips on deeply nested windows.
  for (int depth = 0; window != None && window != root && depth < 16; ++depth) {
    if (auto pid = cardinal_property(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
        pid && *pid > 0)
      return static_cast<pid_t>(*pid);
    Window found_root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // Zero means the query failed, for instance because the window is gone; its parent is then
    // unknown.
    if (XQueryTree(display, window, &found_root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    window = parent;
  }
  return std::nullopt;
}

}  // namespace tolvek::platform::x11
