// The accessibility layer over AT-SPI, spoken on a D-Bus connection of our
// own to the accessibility bus.
//
// libatspi keeps one process-wide connection to that bus, the one GTK's own
// accessibility bridge serves our windows on from the main thread; running
// it on another thread or main context would take that service away from
// GTK. So this layer keeps its own connection, its own thread and its own
// GMainContext, and speaks the same protocol (the constants are libatspi's).
//
// The focused object: the window manager's active window, the process that
// created it, that process's application on the bus, and in it the deepest
// object with the focused state (a browser marks its document focused too).
//
// Browsers join the bus only while it says assistive technology is on
// (org.a11y.Status IsEnabled): the layer turns that on as it starts, as
// assistive tools do, so that a browser started after the application joins.
//
// The found object is kept while its identity holds: the same active
// window's process, the same application on the bus, and the object still
// there with the focused state and nothing focused below it. Only then is it
// answered without the search through the application's objects (a browser
// page has thousands).

#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/thread_name.h"
#include "platform/accessibility.h"
#include "platform/linux/backends.h"
#include "platform/linux/x11_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace tolvek::platform {
namespace {

using std::chrono::milliseconds;

// One call to an application that does not answer in this time fails.
constexpr int kCallTimeoutMs = 1500;
// A whole operation (the search for the focused object makes many calls).
constexpr milliseconds kOperationTimeout{6000};
// Objects looked at in the search for the focused one.
constexpr int kSearchBudget = 4000;
constexpr int kSearchDepth = 64;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kText = "org.a11y.atspi.Text";

struct VariantFree {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "erreur inconnue";
  if (error != nullptr) g_error_free(error);
  return text;
}

bool has_state(GVariant* states, AtspiStateType state) {
  gsize count = 0;
  const auto* words = static_cast<const guint32*>(g_variant_get_fixed_array(states, &count, sizeof(guint32)));
  const auto bit = static_cast<unsigned>(state);
  return bit / 32 < count && (words[bit / 32] & (1u << (bit % 32))) != 0;
}

class AtspiAccessibility final : public Accessibility {
 public:
  AtspiAccessibility() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { run(); });
    // Best effort, and nothing waits for it.
    g_main_context_invoke(
        context_,
        [](gpointer self) {
          (void)static_cast<AtspiAccessibility*>(self)->bus();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  ~AtspiAccessibility() override {
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  Result<FocusedObject> focused() override {
    return on_thread<FocusedObject>([this] { return find_focused(); });
  }

  Result<std::string> text(const AccessibleRef& object) override {
    return on_thread<std::string>([this, object]() -> Result<std::string> {
      auto reply = call(object, kText, "GetText", g_variant_new("(ii)", 0, -1), "(s)");
      if (!reply) return make_error(reply.error());
      const gchar* text = nullptr;
      g_variant_get(reply->get(), "(&s)", &text);
      return std::string(text);
    });
  }

  Result<std::string> text_in(const AccessibleRef& object, TextRange range) override {
    return on_thread<std::string>([this, object, range]() -> Result<std::string> {
      auto reply = call(object, kText, "GetText", g_variant_new("(ii)", range.start, range.end), "(s)");
      if (!reply) return make_error(reply.error());
      const gchar* text = nullptr;
      g_variant_get(reply->get(), "(&s)", &text);
      return std::string(text);
    });
  }

  Result<int32_t> length(const AccessibleRef& object) override {
    return on_thread<int32_t>([this, object]() -> Result<int32_t> {
      auto value = property(object, kText, "CharacterCount");
      if (!value) return make_error(value.error());
      if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE_INT32)) return make_error("longueur du texte illisible");
      return g_variant_get_int32(value->get());
    });
  }

  Result<int32_t> caret(const AccessibleRef& object) override {
    return on_thread<int32_t>([this, object]() -> Result<int32_t> {
      auto value = property(object, kText, "CaretOffset");
      if (!value) return make_error(value.error());
      if (!g_variant_is_of_type(value->get(), G_VARIANT_TYPE_INT32)) return make_error("position du curseur illisible");
      return g_variant_get_int32(value->get());
    });
  }

  Result<std::optional<TextRange>> selection(const AccessibleRef& object) override {
    return on_thread<std::optional<TextRange>>([this, object]() -> Result<std::optional<TextRange>> {
      auto count = selections(object);
      if (!count) return make_error(count.error());
      if (*count == 0) return std::optional<TextRange>();
      auto reply = call(object, kText, "GetSelection", g_variant_new("(i)", 0), "(ii)");
      if (!reply) return make_error(reply.error());
      TextRange range;
      g_variant_get(reply->get(), "(ii)", &range.start, &range.end);
      if (range.start > range.end) std::swap(range.start, range.end);
      if (range.start == range.end) return std::optional<TextRange>();
      return std::optional(range);
    });
  }

  Status select(const AccessibleRef& object, TextRange range) override {
    auto selected = on_thread<bool>([this, object, range]() -> Result<bool> {
      auto count = selections(object);
      if (!count) return make_error(count.error());
      Result<Variant> done = make_error("");
      if (range.start == range.end) {
        for (int32_t n = *count; n > 0; --n) {
          if (auto removed = call(object, kText, "RemoveSelection", g_variant_new("(i)", 0), "(b)"); !removed) {
            return make_error(removed.error());
          }
        }
        done = call(object, kText, "SetCaretOffset", g_variant_new("(i)", range.start), "(b)");
      } else if (*count > 0) {
        done = call(object, kText, "SetSelection", g_variant_new("(iii)", 0, range.start, range.end), "(b)");
      } else {
        done = call(object, kText, "AddSelection", g_variant_new("(ii)", range.start, range.end), "(b)");
      }
      if (!done) return make_error(done.error());
      gboolean accepted = FALSE;
      g_variant_get(done->get(), "(b)", &accepted);
      if (!accepted) return make_error("l'application a refusé la sélection");
      return true;
    });
    if (!selected) return make_error(selected.error());
    return {};
  }

 private:
  void run() {
    set_current_thread_name("tolvek-accessibility");
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (display_ != nullptr) {
      XCloseDisplay(display_);
      x11::unwatch_errors(display_);
    }
    g_main_context_pop_thread_default(context_);
  }

  // Runs `work` on the thread and waits for its answer, at most
  // kOperationTimeout. `work` must capture by value: after a time-out it
  // still runs, later.
  template <typename T>
  Result<T> on_thread(std::function<Result<T>()> work) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto answer = promise->get_future();
    auto* task = new std::function<void()>([promise, work = std::move(work)] { promise->set_value(work()); });
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    if (answer.wait_for(kOperationTimeout) != std::future_status::ready) {
      return make_error("l'accessibilité ne répond pas");
    }
    return answer.get();
  }

  // The accessibility bus: its address from the environment or from the
  // session bus's launcher.
  Result<GDBusConnection*> bus() {
    if (bus_ != nullptr && !g_dbus_connection_is_closed(bus_)) return bus_;
    if (bus_ != nullptr) g_clear_object(&bus_);
    std::string address;
    if (const char* given = g_getenv("AT_SPI_BUS_ADDRESS"); given != nullptr && *given != '\0') {
      address = given;
    } else {
      GError* error = nullptr;
      gchar* session_address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
      if (session_address == nullptr) return make_error("bus de session absent : " + take_message(error));
      GDBusConnection* session = g_dbus_connection_new_for_address_sync(
          session_address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(session_address);
      if (session == nullptr) return make_error("bus de session injoignable : " + take_message(error));
      GVariant* reply =
          g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
      if (reply != nullptr) enable_assistive_status(session);
      g_dbus_connection_close_sync(session, nullptr, nullptr);
      g_object_unref(session);
      if (reply == nullptr) return make_error("bus d'accessibilité absent : " + take_message(error));
      const gchar* found = nullptr;
      g_variant_get(reply, "(&s)", &found);
      address = found;
      g_variant_unref(reply);
    }
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus_ == nullptr) return make_error("bus d'accessibilité injoignable : " + take_message(error));
    return bus_;
  }

  // Best effort: an application that never joins still has a focused
  // object, without text.
  static void enable_assistive_status(GDBusConnection* session) {
    GVariant* reply =
        g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                                    g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  Result<Variant> call(const AccessibleRef& object, const char* interface, const char* method, GVariant* parameters,
                       const char* reply_type) {
    auto connection = bus();
    if (!connection) {
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      return make_error(connection.error());
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(*connection, object.bus_name.c_str(), object.path.c_str(), interface,
                                                  method, parameters, G_VARIANT_TYPE(reply_type),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) return make_error(take_message(error));
    return Variant(reply);
  }

  Result<Variant> property(const AccessibleRef& object, const char* interface, const char* name) {
    auto reply = call(object, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) return make_error(reply.error());
    GVariant* value = nullptr;
    g_variant_get(reply->get(), "(v)", &value);
    return Variant(value);
  }

  Result<int32_t> selections(const AccessibleRef& object) {
    auto reply = call(object, kText, "GetNSelections", nullptr, "(i)");
    if (!reply) return make_error(reply.error());
    int32_t count = 0;
    g_variant_get(reply->get(), "(i)", &count);
    return count;
  }

  Result<std::vector<AccessibleRef>> children(const AccessibleRef& object) {
    auto reply = call(object, kAccessible, "GetChildren", nullptr, "(a(so))");
    if (!reply) return make_error(reply.error());
    std::vector<AccessibleRef> out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply->get(), "(a(so))", &iter);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) out.push_back({name, path});
    g_variant_iter_free(iter);
    return out;
  }

  Result<Variant> states(const AccessibleRef& object) {
    auto reply = call(object, kAccessible, "GetState", nullptr, "(au)");
    if (!reply) return make_error(reply.error());
    return Variant(g_variant_get_child_value(reply->get(), 0));
  }

  std::optional<uint32_t> process_of(const std::string& bus_name) {
    AccessibleRef daemon{"org.freedesktop.DBus", "/org/freedesktop/DBus"};
    auto reply = call(daemon, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                      g_variant_new("(s)", bus_name.c_str()), "(u)");
    if (!reply) return std::nullopt;
    uint32_t pid = 0;
    g_variant_get(reply->get(), "(u)", &pid);
    return pid;
  }

  struct ActiveWindow {
    uint32_t pid = 0;
    bool terminal = false;
  };

  // Terminal emulators, told by their window class when they are not on the
  // accessibility bus: Ctrl+C there interrupts a program instead of copying.
  static bool terminal_class(std::string name) {
    for (char& c : name) c = static_cast<char>(g_ascii_tolower(c));
    for (const char* known : {"term", "konsole", "alacritty", "kitty", "urxvt", "rxvt", "tilix", "terminator", "foot",
                              "st-256color", "guake", "yakuake", "tilda"}) {
      if (name.find(known) != std::string::npos) return true;
    }
    return false;
  }

  Result<ActiveWindow> active_window() {
    if (display_ == nullptr) {
      display_ = XOpenDisplay(nullptr);
      if (display_ == nullptr) return make_error("affichage X injoignable");
      x11::watch_errors(display_);
      client_ids_ = x11::has_client_ids(display_);
    }
    const Window root = DefaultRootWindow(display_);
    auto active = x11::cardinal_property(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
    (void)x11::take_error(display_);
    if (!active || *active == None) return make_error("aucune fenêtre active");
    const auto window = static_cast<Window>(*active);
    auto pid = x11::window_process(display_, window, client_ids_);
    ActiveWindow out;
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) != 0) {
      out.terminal = (hint.res_name != nullptr && terminal_class(hint.res_name)) ||
                     (hint.res_class != nullptr && terminal_class(hint.res_class));
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    (void)x11::take_error(display_);
    if (!pid) return make_error("processus de la fenêtre active inconnu");
    out.pid = static_cast<uint32_t>(*pid);
    return out;
  }

  // Depth first through the showing objects, the first focused one, and
  // below it the deepest focused one: a browser's document is focused
  // together with the field in it.
  std::optional<AccessibleRef> focused_below(const AccessibleRef& object, int depth, int& budget) {
    auto below = children(object);
    if (!below) return std::nullopt;
    for (const AccessibleRef& child : *below) {
      if (--budget < 0) return std::nullopt;
      auto state = states(child);
      if (!state) continue;
      const bool descend = depth < kSearchDepth && has_state(state->get(), ATSPI_STATE_SHOWING) &&
                           !has_state(state->get(), ATSPI_STATE_MANAGES_DESCENDANTS);
      if (has_state(state->get(), ATSPI_STATE_FOCUSED)) {
        if (descend) {
          if (auto deeper = focused_below(child, depth + 1, budget)) return deeper;
        }
        return child;
      }
      if (descend) {
        if (auto found = focused_below(child, depth + 1, budget)) return found;
      }
    }
    return std::nullopt;
  }

  // An application that is not on the accessibility bus (or a session
  // without one) has a focused object all the same, without any text.
  Result<FocusedObject> find_focused() {
    auto active = active_window();
    if (!active) return make_error(active.error());
    FocusedObject out;
    out.pid = active->pid;
    out.terminal = active->terminal;
    if (active->pid == static_cast<uint32_t>(getpid())) {
      out.own_process = true;
      return out;
    }
    if (kept_ && kept_->pid == active->pid && still_the_focus(kept_->ref)) return *kept_;
    kept_.reset();
    auto applications = children({kRegistry, kRootPath});
    if (!applications) return out;
    for (const AccessibleRef& application : *applications) {
      if (process_of(application.bus_name) != active->pid) continue;
      int budget = kSearchBudget;
      auto found = focused_below(application, 0, budget);
      if (!found) continue;
      out.ref = *found;
      describe(out);
      out.terminal = out.terminal || active->terminal;
      kept_ = out;
      return out;
    }
    return out;
  }

  // The kept object answers for the focus while it is there, focused, and
  // the focus cannot have gone deeper: a field, editable, with no focused
  // child, or an object with no children at all. A focused container (a
  // browser's document) is searched again, since its focused field may lie
  // several levels below it. A few calls, instead of a search through the
  // whole application.
  bool still_the_focus(const AccessibleRef& object) {
    auto state = states(object);
    if (!state || !has_state(state->get(), ATSPI_STATE_FOCUSED) || has_state(state->get(), ATSPI_STATE_DEFUNCT)) {
      return false;
    }
    if (has_state(state->get(), ATSPI_STATE_MANAGES_DESCENDANTS)) return true;
    auto below = children(object);
    if (!below) return false;
    if (!below->empty() && !has_state(state->get(), ATSPI_STATE_EDITABLE)) return false;
    for (const AccessibleRef& child : *below) {
      if (auto child_state = states(child); child_state && has_state(child_state->get(), ATSPI_STATE_FOCUSED)) {
        return false;
      }
    }
    return true;
  }

  void describe(FocusedObject& out) {
    if (auto name = property(out.ref, kAccessible, "Name");
        name && g_variant_is_of_type(name->get(), G_VARIANT_TYPE_STRING)) {
      out.name = g_variant_get_string(name->get(), nullptr);
    }
    if (auto role = call(out.ref, kAccessible, "GetRole", nullptr, "(u)")) {
      guint32 value = 0;
      g_variant_get(role->get(), "(u)", &value);
      out.password = value == ATSPI_ROLE_PASSWORD_TEXT;
      out.terminal = value == ATSPI_ROLE_TERMINAL;
    }
    if (auto interfaces = call(out.ref, kAccessible, "GetInterfaces", nullptr, "(as)")) {
      GVariantIter* iter = nullptr;
      g_variant_get(interfaces->get(), "(as)", &iter);
      const gchar* name = nullptr;
      while (g_variant_iter_next(iter, "&s", &name)) {
        if (g_str_equal(name, kText)) out.has_text = true;
      }
      g_variant_iter_free(iter);
    }
    // Reading and selecting go through Text and writing is the paste and the
    // Delete key: the editable state is enough (a browser's field offers no
    // EditableText).
    if (auto state = states(out.ref)) out.editable = has_state(state->get(), ATSPI_STATE_EDITABLE);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  // Used on the thread only.
  GDBusConnection* bus_ = nullptr;
  Display* display_ = nullptr;
  bool client_ids_ = false;
  // The last focused object found, with what described it.
  std::optional<FocusedObject> kept_;
};

}  // namespace

std::unique_ptr<Accessibility> make_atspi_accessibility() { return std::make_unique<AtspiAccessibility>(); }

}  // namespace tolvek::platform
