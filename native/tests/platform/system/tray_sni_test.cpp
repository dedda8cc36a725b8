/*
 * Tests the tray icon over D-Bus by playing the desktop panel against it. A private bus daemon is
 * started before the tests, and each test opens a second connection through which it reads
 * properties, calls methods and clicks menu entries. The icon answers on the same thread as the
 * test, so waiting means running the main context until a condition holds. A small watcher object
 * takes the icon's registrations. A click needs a menu that has been read first, since that
 * supplies the entry's id and the menu's path.
 */
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/linux/backends.h"
#include "platform/tray.h"
#include "test_processes.h"

namespace tolvek::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// A session bus of the test's own, set before anything in the process
// connects to the session bus (the connection is a process-wide singleton).
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    // The daemon prints its address on descriptor 1, and that line becomes `address`. If it could
    // not be started, `problem` holds the reason and the fixture skips its tests.
    address = daemon_.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, true);
    problem = daemon_.problem;
    if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override { daemon_.stop(); }

  static inline std::string address;
  static inline std::string problem;

 private:
  testing_support::ChildProcess daemon_;
};
// Registered while statics are initialised, so it is in place before the tests run. GoogleTest
// takes ownership and deletes the object.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// Runs the main context until `done` holds. The deadline only keeps a broken
// build from hanging; no assertion depends on time.
bool iterate_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration doesn't block. When nothing was ready, a pause of 1 ms keeps the loop from
    // spinning while `done` and the deadline are still checked regularly.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

using Reply = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

// After a call either `reply` is set or `error` says why it isn't.
struct CallResult {
  Reply reply{nullptr, &g_variant_unref};
  std::string error;
};

// A method call from another connection, as a panel makes it. Asynchronous:
// the item answers on this same thread's main context.
CallResult call(GDBusConnection* connection, const std::string& destination, const char* path, const char* interface,
                const char* method, GVariant* parameters) {
  // Lives on this stack frame while the callback writes into it. The call's own limit of 5 s runs
  // out well before the 20 s deadline, so the callback comes while the frame still exists.
  struct Pending {
    bool done = false;
    CallResult result;
  } pending;
  g_dbus_connection_call(
      connection, destination.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        p->result.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (error != nullptr) {
          p->result.error = error->message;
          g_error_free(error);
        }
        p->done = true;
      },
      &pending);
  EXPECT_TRUE(iterate_until([&] { return pending.done; })) << method;
  return std::move(pending.result);
}

GDBusConnection* connect_to_bus() {
  GError* error = nullptr;
  // A connection of its own instead of the shared one from g_bus_get, so the panel appears on the
  // bus as a separate client. On failure the test is marked as failed and null is returned.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      PrivateSessionBus::address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (error != nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return connection;
}

bool request_name(GDBusConnection* connection, const char* name) {
  // A blocking call is possible here because the bus daemon, another process, answers it. Flag 4
  // asks not to be queued, so a name that is already owned is reported at once; reply 1 means that
  // this connection now owns it.
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  return answer == 1;
}

// The smallest watcher a panel runs: it records who registered.
class FakeWatcher {
 public:
  FakeWatcher() : connection_(connect_to_bus()) {
    static const char* xml =
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
        "</interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          const gchar* service = nullptr;
          // "&s" borrows the text from `parameters`; push_back makes the copy that outlives the
          // call.
          g_variant_get(parameters, "(&s)", &service);
          static_cast<FakeWatcher*>(self)->registered.push_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The object is exported before the name is requested, so a client that reacts to the name
    // appearing finds something to call.
    g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    EXPECT_TRUE(request_name(connection_, "org.kde.StatusNotifierWatcher"));
  }
  ~FakeWatcher() {
    // Closing the connection makes the bus release the watcher's name, which is how the icon
    // learns that the watcher has gone.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
  }

  std::vector<std::string> registered;

 private:
  GDBusConnection* connection_;
  GDBusNodeInfo* info_;
};

// The tests pick entries by position: 1 is an ordinary entry, 2 the disabled separator and 3
// "quit".
const std::vector<TrayMenuItem> kMenu = {
    {"show", "Afficher", true},
    {"toggle_rec", "Démarrer la dictée", true},
    {"sep", "─────────", false},
    {"quit", "Quitter", true},
};

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateSessionBus::problem.empty()) GTEST_SKIP() << PrivateSessionBus::problem;
    panel_ = connect_to_bus();
  }
  void TearDown() override {
    // The icon goes first: its callbacks point into this fixture, and the messages it sends on its
    // way out are flushed by the loop below.
    icon_.reset();
    // Lets the icon's last messages (ReleaseName) go out.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (panel_ != nullptr) g_object_unref(panel_);
  }

  // The default image is 2 by 1 pixels at 4 bytes each, hence the 8 values.
  TrayIcon& make_icon(Image image = {2, 1, {1, 2, 3, 4, 5, 6, 7, 8}}) {
    TrayIconSpec spec;
    spec.image = std::move(image);
    spec.tooltip = "Velkaro Tolvek";
    spec.menu = kMenu;
    spec.on_activate = [this] { ++activations; };
    spec.on_menu = [this](const std::string& id) { chosen.push_back(id); };
    auto made = make_sni_tray_icon(std::move(spec));
    EXPECT_TRUE(made.ok()) << made.error();
    icon_ = std::move(made.value());
    return *icon_;
  }

  Reply property(const char* name) {
    CallResult got = call(panel_, icon_->bus_name(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    EXPECT_EQ(got.error, "") << name;
    if (!got.reply) return Reply(nullptr, &g_variant_unref);
    GVariant* value = nullptr;
    // Get wraps the value in a variant inside a tuple. "(v)" takes it out as a new reference,
    // which the returned Reply then owns.
    g_variant_get(got.reply.get(), "(v)", &value);
    return Reply(value, &g_variant_unref);
  }

  std::string string_property(const char* name) {
    Reply value = property(name);
    if (!value) return "<none>";
    // Prints the value in GVariant text form without type prefixes, so a string comes out in
    // quotes: 'Active'.
    gchar* text = g_variant_print(value.get(), FALSE);
    std::string printed(text);
    g_free(text);
    return printed;
  }

  CallResult call_item(const char* method, GVariant* parameters) {
    return call(panel_, icon_->bus_name(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, parameters);
  }

  struct MenuEntry {
    gint32 id;
    std::string label;
    bool enabled;
  };

  // The menu as a panel reads it; the server exports it once the main
  // context has run.
  std::vector<MenuEntry> read_menu() {
    const std::string menu_path = [&] {
      Reply path = property("Menu");
      return path ? std::string(g_variant_get_string(path.get(), nullptr)) : std::string();
    }();
    CallResult layout;
    // Asks again until a layout comes, since the first calls may arrive before the menu is
    // exported.
    EXPECT_TRUE(iterate_until([&] {
      layout = call(panel_, icon_->bus_name(), menu_path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
      return layout.reply != nullptr;
    })) << layout.error;
    std::vector<MenuEntry> entries;
    if (!layout.reply) return entries;
    guint32 revision = 0;
    GVariant* root = nullptr;
    g_variant_get(layout.reply.get(), "(u@(ia{sv}av))", &revision, &root);
    // Each node is a triple of id, properties and children, so index 2 holds the entries. Every
    // child is boxed in a variant and has to be unwrapped.
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      MenuEntry entry{};
      GVariant* properties = nullptr;
      GVariant* grandchildren = nullptr;
      g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, &grandchildren);
      const gchar* label = nullptr;
      // The label is borrowed from `properties`, so it is copied before that is released.
      if (g_variant_lookup(properties, "label", "&s", &label)) entry.label = label;
      // The menu protocol leaves out properties that have their default value. A missing "enabled"
      // therefore means true, and the lookup leaves this variable untouched.
      gboolean enabled = TRUE;
      g_variant_lookup(properties, "enabled", "b", &enabled);
      entry.enabled = enabled;
      entries.push_back(entry);
      g_variant_unref(properties);
      g_variant_unref(grandchildren);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    // Kept for click(), which sends its event to the same menu object.
    menu_path_ = menu_path;
    return entries;
  }

  void click(gint32 id) {
    (void)call(panel_, icon_->bus_name(), menu_path_.c_str(), "com.canonical.dbusmenu", "Event",
               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  }

  GDBusConnection* panel_ = nullptr;
  std::unique_ptr<TrayIcon> icon_;
  std::string menu_path_;
  int activations = 0;
  std::vector<std::string> chosen;
};

TEST_F(TrayTest, ExportsOneItemWithItsProperties) {
  TrayIcon& icon = make_icon();
  // The name carries the process id and a number, as the StatusNotifierItem convention has it.
  EXPECT_THAT(icon.bus_name(), MatchesRegex("org\\.kde\\.StatusNotifierItem-" + std::to_string(getpid()) + "-[0-9]+"));
  EXPECT_EQ(icon.object_path(), "/StatusNotifierItem");

  const std::map<std::string, std::string> expected = {
      {"Category", "'ApplicationStatus'"},
      {"Id", "'com.velkaro.tolvek'"},
      {"Title", "'Velkaro Tolvek'"},
      {"Status", "'Active'"},
      {"ItemIsMenu", "false"},
      {"ToolTip", "('', [], 'Velkaro Tolvek', '')"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(string_property(name.c_str()), value) << name;
  Reply menu = property("Menu");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(g_variant_is_of_type(menu.get(), G_VARIANT_TYPE_OBJECT_PATH));
}

TEST_F(TrayTest, IconPixelsGoOutAsArgbInNetworkOrder) {
  // Input is RGBA, output is ARGB: 11 22 33 FF goes out as ff 11 22 33, so only the alpha byte
  // changes place.
  make_icon({2, 1, {0x11, 0x22, 0x33, 0xFF, 0xAA, 0xBB, 0xCC, 0x80}});
  EXPECT_EQ(string_property("IconPixmap"), "[(2, 1, [0xff, 0x11, 0x22, 0x33, 0x80, 0xaa, 0xbb, 0xcc])]");
}

TEST_F(TrayTest, AMalformedImageIsRefused) {
  TrayIconSpec spec;
  // Two by two pixels need 16 bytes, and only 3 are given.
  spec.image = {2, 2, {1, 2, 3}};
  auto made = make_sni_tray_icon(std::move(spec));
  ASSERT_FALSE(made.ok());
  EXPECT_THAT(made.error(), ::testing::HasSubstr("Image de l'icône"));
}

TEST_F(TrayTest, OnlyActivateRunsTheClickHandler) {
  make_icon();
  // These methods must answer without an error, since panels may call them, yet leave the click
  // handler alone.
  const std::vector<std::pair<const char*, GVariant*>> ignored = {
      {"SecondaryActivate", g_variant_new("(ii)", 5, 5)},
      {"ContextMenu", g_variant_new("(ii)", 5, 5)},
      {"Scroll", g_variant_new("(is)", 120, "vertical")},
  };
  for (const auto& [method, parameters] : ignored) EXPECT_EQ(call_item(method, parameters).error, "") << method;
  EXPECT_EQ(activations, 0);
  EXPECT_EQ(call_item("Activate", g_variant_new("(ii)", 10, 20)).error, "");
  EXPECT_EQ(activations, 1);
  EXPECT_THAT(chosen, IsEmpty());
}

TEST_F(TrayTest, MenuCarriesTheItemsAndReportsTheChosenOne) {
  make_icon();
  std::vector<MenuEntry> menu = read_menu();
  ASSERT_EQ(menu.size(), kMenu.size());
  for (size_t i = 0; i < kMenu.size(); ++i) {
    EXPECT_EQ(menu[i].label, kMenu[i].label) << i;
    EXPECT_EQ(menu[i].enabled, kMenu[i].enabled) << i;
  }

  // Uses the id the server gave the entry, while the handler reports the id from kMenu.
  click(menu[3].id);
  ASSERT_TRUE(iterate_until([&] { return !chosen.empty(); }));
  EXPECT_THAT(chosen, ElementsAre("quit"));

  // Events are handled in the order they come: once the later click is
  // reported, the disabled item's would have been too.
  click(menu[2].id);
  click(menu[1].id);
  ASSERT_TRUE(iterate_until([&] { return chosen.size() >= 2; }));
  EXPECT_THAT(chosen, ElementsAre("quit", "toggle_rec"));
}

TEST_F(TrayTest, RegistersWithTheWatcherAndAgainWithEachNewOne) {
  // Held by pointer so that it can be destroyed in the middle of the test, which frees the
  // watcher's name for the second one.
  auto first = std::make_unique<FakeWatcher>();
  TrayIcon& icon = make_icon();
  ASSERT_TRUE(iterate_until([&] { return !first->registered.empty(); }));
  EXPECT_THAT(first->registered, ElementsAre(icon.bus_name()));

  // The panel restarts: a new watcher knows nothing of the item.
  first.reset();
  FakeWatcher second;
  ASSERT_TRUE(iterate_until([&] { return !second.registered.empty(); }));
  EXPECT_THAT(second.registered, ElementsAre(icon.bus_name()));
}

TEST_F(TrayTest, WaitsForAWatcherThatIsNotThereYet) {
  TrayIcon& icon = make_icon();
  // The item is reachable before any watcher exists.
  EXPECT_EQ(string_property("Status"), "'Active'");
  // The icon has to notice the name appearing on the bus, as nothing in the test tells it to
  // register.
  FakeWatcher late;
  ASSERT_TRUE(iterate_until([&] { return !late.registered.empty(); }));
  EXPECT_THAT(late.registered, ElementsAre(icon.bus_name()));
}

}  // namespace
}  // namespace tolvek::platform
