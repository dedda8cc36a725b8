// The tray icon as a StatusNotifierItem on the session bus, its menu through
// dbusmenu. Everything is dispatched on the main context of the thread that
// creates the icon (the event loop's), so the handlers run on the main thread.

#include <unistd.h>

#include <atomic>
#include <map>

#include <fmt/format.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include "common/log.h"
#include "platform/linux/backends.h"
#include "platform/tray.h"

namespace tolvek::platform {
namespace {

// Exports a tray item on the session bus, registers it with the desktop's watcher and turns clicks
// into calls of the spec's handlers. start() connects, exports the object, takes a bus name,
// builds the menu and finally watches for the watcher; each appearance of it triggers a
// registration. The panel then reads the properties, sends Activate for a click, and reaches the
// menu through its own object path. The callbacks carry a raw pointer to the icon, so the
// destructor has to detach them all before the memory goes.
constexpr std::string_view kLogTarget = "velkaro_tolvek_lib::tray";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// A flag of the RequestName call: a name already taken is refused at once instead of queueing for
// it. The two values below are answers to that call, so the 4 here and the 4 there are unrelated.
constexpr guint32 kRequestNameDoNotQueue = 4;
constexpr guint32 kRequestNamePrimaryOwner = 1;
constexpr guint32 kRequestNameAlreadyOwner = 4;

// GDBus answers property reads and method calls according to this description, so the type given
// here must match the variant that on_get_property() builds for the same name.
constexpr const char* kItemIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Frees the error as well, so it can be used once per error.
std::string take_error_text(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "erreur inconnue";
  if (error != nullptr) g_error_free(error);
  return text;
}

// The protocol wants ARGB32 in network byte order: A, R, G, B per pixel.
GVariant* icon_pixmaps(const Image& image) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // An image without pixels gives an empty array rather than an entry of size zero.
  if (image.width != 0 && image.height != 0) {
    std::vector<guint8> argb(image.rgba.size());
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
      // The alpha byte moves from last to first: RGBA 10, 20, 30, 255 becomes 255, 10, 20, 30.
      argb[i] = image.rgba[i + 3];
      argb[i + 1] = image.rgba[i];
      argb[i + 2] = image.rgba[i + 1];
      argb[i + 3] = image.rgba[i + 2];
    }
    // The array copies the bytes, so argb may go out of scope. The variant is floating, and the
    // "@ay" below takes it over.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(image.width),
                          static_cast<gint32>(image.height), bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Counts the icons built in this process, so that each gets its own bus name and menu path;
// numbers are not reused.
std::atomic<int> g_icons_created{0};

class SniTrayIcon final : public TrayIcon {
 public:
  explicit SniTrayIcon(TrayIconSpec spec) : spec_(std::move(spec)) {
    // In process 4242 the first icon is org.kde.StatusNotifierItem-4242-1 with its menu at
    // /MenuBar, the second ends in -2 with its menu at /MenuBar/2.
    const int number = ++g_icons_created;
    bus_name_ = fmt::format("org.kde.StatusNotifierItem-{}-{}", getpid(), number);
    menu_path_ = number == 1 ? "/MenuBar" : fmt::format("/MenuBar/{}", number);
  }

  // Also runs after a start() that stopped halfway, hence the test before each release. Unwatching
  // comes first so that no new registration begins; cancelling then makes a pending one end in
  // on_registered() without touching this object.
  ~SniTrayIcon() override {
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    for (DbusmenuMenuitem* item : items_) {
      // The menu root holds references of its own, so an item can outlive the unref below; its
      // handler must not keep pointing at this icon.
      g_signal_handlers_disconnect_by_data(item, this);
      g_object_unref(item);
    }
    if (menu_server_ != nullptr) g_object_unref(menu_server_);
    if (menu_root_ != nullptr) g_object_unref(menu_root_);
    if (connection_ != nullptr) {
      // The session connection is shared within the process, so dropping our reference need not
      // close it. The name and the object are therefore given up explicitly. No reply is awaited.
      if (owns_name_) {
        g_dbus_connection_call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      }
      if (object_id_ != 0) g_dbus_connection_unregister_object(connection_, object_id_);
      g_object_unref(connection_);
    }
    if (introspection_ != nullptr) g_dbus_node_info_unref(introspection_);
  }

  Status start() {
    // Computed in 64 bits, since 65536 × 65536 would wrap to 0 in 32. A 32 × 32 image needs
    // exactly 4096 bytes; icon_pixmaps() relies on this match between size and data.
    if (static_cast<uint64_t>(spec_.image.width) * spec_.image.height * 4 != spec_.image.rgba.size())
      return make_error(fmt::format("Image de l'icône de notification invalide : {} × {} pixels pour {} octets",
                                    spec_.image.width, spec_.image.height, spec_.image.rgba.size()));

    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection_ == nullptr)
      return make_error("Impossible de joindre le bus de session : " + take_error_text(error));

    introspection_ = g_dbus_node_info_new_for_xml(kItemIntrospection, &error);
    if (introspection_ == nullptr)
      return make_error("Description D-Bus de l'icône de notification invalide : " + take_error_text(error));

    // The null entry is the property setter: every property is declared read-only.
    static const GDBusInterfaceVTable vtable = {&SniTrayIcon::on_method_call, &SniTrayIcon::on_get_property,
                                                nullptr, {}};
    object_id_ = g_dbus_connection_register_object(connection_, kItemPath, introspection_->interfaces[0], &vtable,
                                                   this, nullptr, &error);
    if (object_id_ == 0)
      return make_error("Impossible d'exporter l'icône de notification : " + take_error_text(error));

    // The object is exported before the name is taken, so whoever finds the name finds the item
    // behind it. The watch comes last because registering invites the panel to read the properties
    // and the menu.
    if (Status owned = own_name(); !owned) return owned;
    build_menu();

    // Registers now if a watcher runs, and again each time one appears (a
    // restarted panel forgets its items).
    watch_id_ = g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &SniTrayIcon::on_watcher_appeared, nullptr, this, nullptr);
    return {};
  }

  std::string bus_name() const override { return bus_name_; }
  std::string object_path() const override { return kItemPath; }

 private:
  Status own_name() {
    GError* error = nullptr;
    // Blocks until the bus answers, so that start() can report a refusal directly.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name_.c_str(), kRequestNameDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr)
      return make_error(fmt::format("Impossible de prendre le nom {} sur le bus de session : {}", bus_name_,
                                    take_error_text(error)));
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // With the do-not-queue flag, another owner of the name gives answer 3, which ends up here as
    // an error.
    if (answer != kRequestNamePrimaryOwner && answer != kRequestNameAlreadyOwner)
      return make_error(fmt::format("Le nom {} est déjà pris sur le bus de session", bus_name_));
    // Set only once the name is ours; the destructor releases it on this condition.
    owns_name_ = true;
    return {};
  }

  // Builds a flat menu in the order of the spec. The items must be attached to the root before the
  // server publishes it.
  void build_menu() {
    menu_root_ = dbusmenu_menuitem_new();
    for (const TrayMenuItem& entry : spec_.menu) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&SniTrayIcon::on_item_activated),
                       this);
      dbusmenu_menuitem_child_append(menu_root_, item);
      // dbusmenu numbers the items itself; this map leads from its number back to the caller's id
      // when an item is chosen.
      item_ids_[dbusmenu_menuitem_get_id(item)] = entry.id;
      // Keeps the reference from the item's creation, which the destructor drops.
      items_.push_back(item);
    }
    menu_server_ = dbusmenu_server_new(menu_path_.c_str());
    dbusmenu_server_set_root(menu_server_, menu_root_);
  }

  static void on_item_activated(DbusmenuMenuitem* item, guint /*timestamp*/, gpointer self_pointer) {
    auto* self = static_cast<SniTrayIcon*>(self_pointer);
    // A disabled item is never chosen, whatever a client sends.
    if (!dbusmenu_menuitem_property_get_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED)) return;
    auto it = self->item_ids_.find(dbusmenu_menuitem_get_id(item));
    // An unknown number or a missing handler is silently ignored.
    if (it == self->item_ids_.end() || !self->spec_.on_menu) return;
    self->spec_.on_menu(it->second);
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant*, GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<SniTrayIcon*>(self_pointer);
    // Answered before the handler runs, so the panel does not wait for whatever on_activate does.
    // Every declared method gets this empty reply, used or not.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Only the left click does something; the context menu comes from the
    // exported menu, and the middle click and the wheel are not used.
    if (g_strcmp0(method, "Activate") == 0 && self->spec_.on_activate) self->spec_.on_activate();
  }

  // Returns a floating variant that GDBus takes over, or null with the error set.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer self_pointer) {
    auto* self = static_cast<SniTrayIcon*>(self_pointer);
    const std::string_view name(property);
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->spec_.id.c_str());
    if (name == "Title") return g_variant_new_string(self->spec_.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    // Converted anew at each read; nothing is cached.
    if (name == "IconPixmap") return icon_pixmaps(self->spec_.image);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName")
      return g_variant_new_string("");
    // The fields are icon name, icon pixmaps, title and body; the tooltip text goes into the
    // title.
    if (name == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self->spec_.tooltip.c_str(), "");
    // False tells the panel that the item handles Activate itself, rather than being only a menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(self->menu_path_.c_str());
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "Unknown property %s", property);
    return nullptr;
  }

  static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                  gpointer self_pointer) {
    auto* self = static_cast<SniTrayIcon*>(self_pointer);
    // Sent to the owner that has just appeared, not to the well-known name. The watcher gets our
    // bus name and looks for the item at the standard path, kItemPath.
    g_dbus_connection_call(connection, owner, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           self->cancellable_, &SniTrayIcon::on_registered, self);
  }

  // The icon pointer is passed as user data but left unnamed, since the icon may already be
  // destroyed when this runs.
  static void on_registered(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return;
    }
    // Cancelled: the icon is gone; nothing of it may be touched.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;
    }
    LOG_WARN(kLogTarget, "RegisterStatusNotifierItem", {"err", take_error_text(error)});
  }

  TrayIconSpec spec_;
  std::string bus_name_;
  std::string menu_path_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* introspection_ = nullptr;
  // Created with the object, so the destructor can cancel it even if start() never ran.
  GCancellable* cancellable_ = g_cancellable_new();
  guint object_id_ = 0;
  guint watch_id_ = 0;
  bool owns_name_ = false;
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  std::vector<DbusmenuMenuitem*> items_;
  std::map<gint, std::string> item_ids_;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> make_sni_tray_icon(TrayIconSpec spec) {
  auto icon = std::make_unique<SniTrayIcon>(std::move(spec));
  // On failure the icon is destroyed here, and its destructor undoes the steps that had succeeded.
  if (Status started = icon->start(); !started) return make_error(started.error());
  return std::unique_ptr<TrayIcon>(std::move(icon));
}

}  // namespace tolvek::platform
