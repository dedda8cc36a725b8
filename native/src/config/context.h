#pragma once
// The generated application context: identity, windows, content security
// policy, permission table, tray declaration, icons, updater settings and the
// embedded asset table. Built once at start-up, read-only afterwards (any
// thread may read it then).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/image.h"
#include "common/result.h"

namespace tolvek::config {

struct Identity {
  std::string product_name;  // "Velkaro Tolvek"
  std::string version;       // the project version of native/CMakeLists.txt
  int version_major = 0, version_minor = 0, version_patch = 0;
  std::string identifier;    // "com.velkaro.tolvek"
  std::string package_name;  // "velkaro-tolvek"
  std::string authors;
  std::string description;
};

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the application's origin, e.g. "index.html?view=overlay"
  std::string title;
  double width = 0, height = 0;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
};

struct PermissionEntry {
  std::string module;
  std::string command;
  std::vector<std::string> windows;  // window-name patterns (plain labels here)
};

struct TrayConfig {
  std::optional<std::string> id;  // none: the shell names it "main"
  std::string icon_path;          // "icons/icon.png"
  std::string tooltip;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// A script that the bridge injects into every page before its own scripts.
struct InjectedScript {
  std::string_view name;
  std::string_view source;
  std::string_view sha256_base64;
};

// One page served from the asset table.
struct ServedAsset {
  std::string path;          // the key that answered, e.g. "/index.html"
  std::string content_type;
  std::string body;          // decompressed bytes
  std::optional<std::string> content_security_policy;  // HTML pages only
  std::string cache_control;                           // the Cache-Control header of the answer
};

struct AssetTable;

// The Cache-Control header of the answer for the file at this key of the table.
std::string_view cache_control_for(std::string_view served_path);

struct AppContext {
  Identity identity;
  std::vector<WindowConfig> windows;  // in creation order: main, overlay, ambient-widget
  std::string csp;                    // the policy before per-page hashes
  std::vector<PermissionEntry> permissions;
  TrayConfig tray;
  Image default_window_icon;  // 32 x 32
  UpdaterConfig updater;
  std::string dev_url;      // "http://localhost:5174/"
  std::string dist_dir;     // "../dist"
  bool dev_build = false;
  const AssetTable* assets = nullptr;  // the embedded web files; static data

  // Is the shell command "plugin:<module>|<command>" allowed for this window?
  bool is_permitted(std::string_view bridge_name, std::string_view window_label) const;

  // Serves a request path ("/history/abc?x#y") with the fallbacks: path,
  // path + ".html", path + "/index.html", "index.html". HTML carries the CSP
  // with the hashes of its inline scripts and of the injected scripts.
  Result<ServedAsset> serve(std::string_view request_path) const;

  // The embedded files as they are stored (compressed), from the first
  // stored byte to the last: read-only data of the executable, which the
  // system can read again from the file. Empty without a table.
  std::string_view stored_assets() const;
};

// The scripts the bridge injects, in injection order.
std::span<const InjectedScript> injected_scripts();

// Builds the context. Runs on the configuration thread at start-up. Defined
// by the asset library that is linked (tolvek_config_assets in the
// executable), over its table.
Result<AppContext> build_context();

// The update feed and its key. Generated from updater_settings.cpp.in and
// defined in its own object file: the test copy of the executable links one
// made with a test key and the local feed, and the normal build's is then
// left out of the link.
UpdaterConfig updater_build_settings();

// The same over a given table (tests hand it a fixture table).
Result<AppContext> build_context(const AssetTable& assets);

// The policy with 'sha256-…' sources appended to its script-src directive
// (a script-src directive is added when the policy has none).
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> hashes);

}  // namespace tolvek::config
