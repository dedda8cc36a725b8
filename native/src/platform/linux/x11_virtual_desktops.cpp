// Virtual desktops over EWMH on a display connection of our own.
//
// The connection is separate from the toolkit's so that the event masks we
// select on the floating windows and the events we drain never disturb it.
// Property values are cached per window and dropped as soon as the server
// reports a change (PropertyNotify) or a map state change (Map/UnmapNotify):
// a pass that finds everything in place costs no round trip at all, and a
// window that was unmapped and mapped again (toolkits and window managers
// reset desktop and state then) is noticed and repaired on the next pass.

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/linux/backends.h"
#include "platform/virtual_desktops.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macro would replace our result type.
#undef Status

namespace tolvek::platform {
namespace {

// Source indication of EWMH client messages: a normal application.
constexpr long kSourceApplication = 1;
constexpr long kNetWmStateAdd = 1;
// WM_HINTS holds nine 32-bit fields; the first is the flags, the second input.
constexpr size_t kWmHintsFields = 9;

// Errors of our connection are recorded rather than sent to the process-wide
// handler, whose default ends the process. Errors of other connections (the
// toolkit's) still reach the handler that was installed before ours.
struct ErrorSlot {
  Display* display = nullptr;
  unsigned long since = 0;  // first request serial that counts
  bool failed = false;
  XErrorEvent error{};
};

std::mutex g_slots_mutex;
std::vector<ErrorSlot*> g_slots;
XErrorHandler g_previous_handler = nullptr;
std::once_flag g_handler_installed;

int record_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(g_slots_mutex);
    for (ErrorSlot* slot : g_slots) {
      if (slot->display != display) continue;
      if (!slot->failed && event->serial >= slot->since) {
        slot->failed = true;
        slot->error = *event;
      }
      return 0;
    }
  }
  return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

struct Property {
  bool exists = false;
  std::vector<uint32_t> values;  // format-32 items, cut to 32 bits
};

bool contains(const std::vector<uint32_t>& values, Atom atom) {
  return std::find(values.begin(), values.end(), static_cast<uint32_t>(atom)) != values.end();
}

std::vector<long> as_longs(const std::vector<uint32_t>& values) {
  return std::vector<long>(values.begin(), values.end());
}

class X11VirtualDesktops final : public VirtualDesktops {
 public:
  explicit X11VirtualDesktops(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    slot_.display = display;
    {
      std::lock_guard lock(g_slots_mutex);
      g_slots.push_back(&slot_);
    }
    net_wm_desktop_ = atom("_NET_WM_DESKTOP");
    net_wm_state_ = atom("_NET_WM_STATE");
    net_wm_state_sticky_ = atom("_NET_WM_STATE_STICKY");
    net_current_desktop_ = atom("_NET_CURRENT_DESKTOP");
    net_active_window_ = atom("_NET_ACTIVE_WINDOW");
    wm_protocols_ = atom("WM_PROTOCOLS");
    wm_take_focus_ = atom("WM_TAKE_FOCUS");
    wm_state_ = atom("WM_STATE");
  }

  ~X11VirtualDesktops() override {
    XCloseDisplay(display_);
    std::lock_guard lock(g_slots_mutex);
    g_slots.erase(std::remove(g_slots.begin(), g_slots.end(), &slot_), g_slots.end());
  }

  Status pin_to_all_desktops(NativeWindow window) override {
    drain_events();
    if (auto watched = watch(window); !watched) return make_error(watched.error());
    auto managed = is_managed(window);
    if (!managed) return make_error(managed.error());
    auto desktop = read(window, net_wm_desktop_);
    if (!desktop) return make_error(desktop.error());
    auto state = read(window, net_wm_state_);
    if (!state) return make_error(state.error());

    const bool on_every_desktop = !desktop->values.empty() && desktop->values[0] == kEveryDesktop;
    const bool sticky = contains(state->values, net_wm_state_sticky_);
    if (on_every_desktop && sticky) return {};

    begin_requests();
    if (!on_every_desktop) request_desktop(window, kEveryDesktop, *managed);
    if (!sticky) {
      if (*managed) {
        send_to_window_manager(window, net_wm_state_, {kNetWmStateAdd, static_cast<long>(net_wm_state_sticky_), 0,
                                                       kSourceApplication});
      } else {
        // A withdrawn window carries its initial state itself; the window
        // manager reads it when the window is mapped.
        long sticky_atom = static_cast<long>(net_wm_state_sticky_);
        XChangeProperty(display_, window, net_wm_state_, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<unsigned char*>(&sticky_atom), 1);
      }
    }
    forget(window, {net_wm_desktop_, net_wm_state_});
    return finish_requests("pinning the window to every desktop");
  }

  Result<bool> is_on_current_desktop(NativeWindow window) override {
    drain_events();
    if (auto root = watch(root_); !root) return make_error(root.error());
    if (auto watched = watch(window); !watched) return make_error(watched.error());
    auto current = read(root_, net_current_desktop_);
    if (!current) return make_error(current.error());
    if (current->values.empty()) return make_error("the window manager publishes no current desktop");
    auto desktop = desktop_value(window);
    if (!desktop) return make_error(desktop.error());
    return *desktop == kEveryDesktop || *desktop == current->values[0];
  }

  Result<std::optional<NativeWindow>> active_window() override {
    drain_events();
    if (auto root = watch(root_); !root) return make_error(root.error());
    auto active = read(root_, net_active_window_);
    if (!active) return make_error(active.error());
    if (active->values.empty() || active->values[0] == 0) return std::optional<NativeWindow>();
    return std::optional<NativeWindow>(active->values[0]);
  }

  Result<uint32_t> desktop_of(NativeWindow window) override {
    drain_events();
    return desktop_value(window);
  }

  Status move_to_desktop(NativeWindow window, uint32_t desktop) override {
    drain_events();
    if (auto watched = watch(window); !watched) return make_error(watched.error());
    auto managed = is_managed(window);
    if (!managed) return make_error(managed.error());
    begin_requests();
    request_desktop(window, desktop, *managed);
    forget(window, {net_wm_desktop_});
    return finish_requests("moving the window to another desktop");
  }

  Result<bool> is_non_activating(NativeWindow window) override {
    auto focus = focus_properties(window);
    if (!focus) return make_error(focus.error());
    const std::vector<uint32_t>& hints = focus->hints.values;
    const bool input_refused = hints.size() >= 2 && (hints[0] & InputHint) != 0 && hints[1] == 0;
    return input_refused && !contains(focus->protocols.values, wm_take_focus_);
  }

  // The window announces that it takes no input (WM_HINTS input False) and
  // stops offering WM_TAKE_FOCUS: that is the "no input" focus model, in
  // which the window manager never hands it the focus, on a click or
  // otherwise. Input False alone would leave the "globally active" model, in
  // which the window manager asks the toolkit, and the toolkit accepts.
  Status make_non_activating(NativeWindow window) override {
    auto focus = focus_properties(window);
    if (!focus) return make_error(focus.error());
    const Property* protocols = &focus->protocols;

    std::vector<uint32_t> new_hints = focus->hints.values;
    if (new_hints.size() < kWmHintsFields) new_hints.resize(kWmHintsFields, 0);
    new_hints[0] |= InputHint;
    new_hints[1] = 0;
    std::vector<uint32_t> new_protocols;
    for (uint32_t protocol : protocols->values)
      if (protocol != wm_take_focus_) new_protocols.push_back(protocol);

    begin_requests();
    std::vector<long> hint_longs = as_longs(new_hints);
    XChangeProperty(display_, window, XA_WM_HINTS, XA_WM_HINTS, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hint_longs.data()), static_cast<int>(hint_longs.size()));
    if (new_protocols.size() != protocols->values.size()) {
      std::vector<long> protocol_longs = as_longs(new_protocols);
      XChangeProperty(display_, window, wm_protocols_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(protocol_longs.data()),
                      static_cast<int>(protocol_longs.size()));
    }
    forget(window, {XA_WM_HINTS, wm_protocols_});
    return finish_requests("making the window non-activating");
  }

 private:
  struct FocusProperties {
    Property hints, protocols;
  };

  // WM_HINTS and WM_PROTOCOLS, which together say how the window manager
  // gives the window the focus.
  Result<FocusProperties> focus_properties(Window window) {
    drain_events();
    if (auto watched = watch(window); !watched) return make_error(watched.error());
    auto hints = read(window, XA_WM_HINTS);
    if (!hints) return make_error(hints.error());
    auto protocols = read(window, wm_protocols_);
    if (!protocols) return make_error(protocols.error());
    return FocusProperties{std::move(*hints), std::move(*protocols)};
  }

  struct Watched {
    std::map<Atom, Property> properties;  // valid until the server reports a change
  };

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void begin_requests() {
    std::lock_guard lock(g_slots_mutex);
    slot_.since = NextRequest(display_);
    slot_.failed = false;
  }

  // Waits for the server to have handled the requests since begin_requests
  // and answers the first error among them.
  Status finish_requests(const char* what) {
    XSync(display_, False);
    return take_error(what);
  }

  Status take_error(const char* what) {
    XErrorEvent error{};
    {
      std::lock_guard lock(g_slots_mutex);
      if (!slot_.failed) return {};
      error = slot_.error;
      slot_.failed = false;
    }
    char text[256] = {};
    XGetErrorText(display_, error.error_code, text, sizeof text);
    return make_error(fmt::format("{} failed for window 0x{:x}: {}", what, error.resourceid, text));
  }

  // Reads the events our connection has received, without a round trip, and
  // drops what they make stale.
  void drain_events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case PropertyNotify:
          if (auto it = watched_.find(event.xproperty.window); it != watched_.end())
            it->second.properties.erase(event.xproperty.atom);
          break;
        case MapNotify:
          if (auto it = watched_.find(event.xmap.window); it != watched_.end()) it->second.properties.clear();
          break;
        case UnmapNotify:
          if (auto it = watched_.find(event.xunmap.window); it != watched_.end()) it->second.properties.clear();
          break;
        case DestroyNotify:
          watched_.erase(event.xdestroywindow.window);
          break;
        default:
          break;
      }
    }
  }

  // Starts following a window's changes; the first time costs one round trip.
  Result<Watched*> watch(Window window) {
    if (auto it = watched_.find(window); it != watched_.end()) return &it->second;
    begin_requests();
    const long mask = window == root_ ? PropertyChangeMask : PropertyChangeMask | StructureNotifyMask;
    XSelectInput(display_, window, mask);
    XWindowAttributes attributes{};
    const int got = XGetWindowAttributes(display_, window, &attributes);
    if (Status trapped = take_error("watching the window"); !trapped) {
      XSelectInput(display_, window, NoEventMask);
      return make_error(trapped.error());
    }
    if (got == 0) return make_error(fmt::format("window 0x{:x} cannot be read", window));
    return &watched_[window];
  }

  // Managed by the window manager (normal or iconic, which is how a window
  // on another desktop may be kept), as opposed to withdrawn: a hidden
  // window, or one not yet shown. The map state cannot tell: the window
  // manager unmaps the windows of the desktops the user is not on.
  Result<bool> is_managed(Window window) {
    auto state = read(window, wm_state_);
    if (!state) return make_error(state.error());
    return !state->values.empty() && state->values[0] != WithdrawnState;
  }

  void forget(Window window, std::initializer_list<Atom> atoms) {
    if (auto it = watched_.find(window); it != watched_.end())
      for (Atom a : atoms) it->second.properties.erase(a);
  }

  // A property from the cache when the window is followed, else from the
  // server.
  Result<Property> read(Window window, Atom property) {
    auto it = watched_.find(window);
    if (it != watched_.end()) {
      if (auto cached = it->second.properties.find(property); cached != it->second.properties.end())
        return cached->second;
    }
    auto fetched = fetch(window, property);
    if (fetched && it != watched_.end()) it->second.properties[property] = *fetched;
    return fetched;
  }

  Result<Property> fetch(Window window, Atom property) {
    begin_requests();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, window, property, 0, 1024, False, AnyPropertyType, &type,
                                          &format, &count, &remaining, &data);
    Status trapped = take_error("reading a window property");
    if (status != Success || !trapped) {
      if (data != nullptr) XFree(data);
      if (!trapped) return make_error(trapped.error());
      return make_error(fmt::format("reading a property of window 0x{:x} failed", window));
    }
    Property out;
    out.exists = type != None;
    if (format == 32 && data != nullptr) {
      // Xlib hands format-32 items over as longs.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) out.values.push_back(static_cast<uint32_t>(items[i]));
    }
    if (data != nullptr) XFree(data);
    return out;
  }

  Result<uint32_t> desktop_value(Window window) {
    auto desktop = read(window, net_wm_desktop_);
    if (!desktop) return make_error(desktop.error());
    if (desktop->values.empty())
      return make_error(fmt::format("window 0x{:x} is on no desktop", window));
    return desktop->values[0];
  }

  // A managed window is moved by the window manager, on request; a withdrawn
  // one carries the desktop it wants in its own property. The property is
  // written in both cases so that it reads back right at once, before the
  // window manager has handled the request.
  void request_desktop(Window window, uint32_t desktop, bool managed) {
    long value = static_cast<long>(desktop);
    XChangeProperty(display_, window, net_wm_desktop_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    if (managed) send_to_window_manager(window, net_wm_desktop_, {value, kSourceApplication});
  }

  void send_to_window_manager(Window window, Atom message, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    int i = 0;
    for (long item : data) event.xclient.data.l[i++] = item;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }

  Display* display_;
  Window root_;
  ErrorSlot slot_;
  std::map<Window, Watched> watched_;
  Atom net_wm_desktop_, net_wm_state_, net_wm_state_sticky_, net_current_desktop_, net_active_window_;
  Atom wm_protocols_, wm_take_focus_, wm_state_;
};

}  // namespace

Result<std::unique_ptr<VirtualDesktops>> make_x11_virtual_desktops(const char* display_name) {
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) {
    const char* name = display_name != nullptr ? display_name : XDisplayName(nullptr);
    return make_error(fmt::format("cannot open X display \"{}\"", name != nullptr ? name : ""));
  }
  // Installed after the toolkit's own handler (the window shell opens its
  // display first), which keeps serving the toolkit's connection.
  std::call_once(g_handler_installed, [] { g_previous_handler = XSetErrorHandler(record_x_error); });
  return std::unique_ptr<VirtualDesktops>(new X11VirtualDesktops(display));
}

}  // namespace tolvek::platform
