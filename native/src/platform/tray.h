#pragma once
// The tray icon: one StatusNotifierItem on the session bus with its menu
// exported through dbusmenu. Main thread only (it lives on the GLib main
// context of the event loop).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/image.h"
#include "common/result.h"

namespace tolvek::platform {

struct TrayMenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
};

struct TrayIconSpec {
  // The item's identity as the notification area shows and sorts it.
  std::string id = "com.velkaro.tolvek";
  std::string title = "Velkaro Tolvek";
  Image image;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  // The left click ("Activate" of the item), on the main thread.
  std::function<void()> on_activate;
  // A chosen menu item, by id, on the main thread.
  std::function<void(const std::string& id)> on_menu;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // The bus name and object path under which the item is registered.
  virtual std::string bus_name() const = 0;
  virtual std::string object_path() const = 0;
};

}  // namespace tolvek::platform
