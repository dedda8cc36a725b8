/*
 * Decides whether a window may run a shell command and refuses whatever is not listed. The static
 * list of modules and commands is flattened into one entry per pair, each carrying the window
 * patterns it is open to. A request name is later split into module and command, its entry is
 * looked up, and the window's label is tried against that entry's patterns. The lookup and the
 * matching keep no state of their own, so several threads may use a table that no longer changes.
 */
#include "config/permissions.h"

#include <initializer_list>

namespace tolvek::config {
namespace {

struct ModuleCommands {
  std::string_view module;
  // Only refers to its backing array, which lives as long as kPermitted; a copy of this struct
  // shares that array and does not extend its life.
  std::initializer_list<std::string_view> commands;
};

// Query and listening commands of the shell's own modules (and, for windows,
// moving, sizing, showing, focusing, pinning and dragging), then the plugins
// registered at start-up. Anything absent is refused, among others
// process|exit, spawning processes, releasing every shortcut at once,
// creating windows or webviews, and changing a window's title, decorations,
// resizability or taskbar presence.
const ModuleCommands kPermitted[] = {
    {"window",
     {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
      "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
      "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "minimize", "monitor_from_point", "outer_position",
      "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "set_always_on_top",
      "set_focus", "set_focusable", "set_ignore_cursor_events", "set_max_size", "set_min_size",
      "set_position", "set_size", "set_visible_on_all_workspaces", "show", "start_dragging",
      "theme", "title"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    // shell_version: the version of the window shell itself, beside the
    // application's own version.
    {"app",
     {"bundle_type", "identifier", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "shell_version"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"resources", {"close"}},
    {"menu",
     {"append", "create_default", "insert", "is_checked", "is_enabled", "items", "popup",
      "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"tray",
     {"get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"global-shortcut", {"is_registered", "register", "unregister"}},
    {"shell", {"open"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
      "reset", "save", "set", "values"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"process", {"restart"}},
};

constexpr std::string_view kBridgePrefix = "plugin:";

// Compares ASCII ranges directly, so the result does not depend on the locale and the bytes of an
// accented letter are refused. The wildcards are left out here; check_window_pattern admits them
// itself.
bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '/' || c == ':';
}

}  // namespace

std::vector<PermissionEntry> permission_table() {
  std::vector<PermissionEntry> table;
  for (const auto& module : kPermitted) {
    for (std::string_view command : module.commands) {
      // Without wildcards, each label matches only the window of exactly that name. A further
      // window needs its label here, or its commands are all refused.
      table.push_back(PermissionEntry{std::string(module.module), std::string(command),
                                      {"main", "overlay", "ambient-widget"}});
    }
  }
  return table;
}

// Checks the characters only, not whether such a window exists: "ambient-*" passes, "main window"
// fails on its space.
Status check_window_pattern(std::string_view pattern) {
  if (pattern.empty()) return make_error("motif de fenêtre vide dans la table des permissions");
  for (char c : pattern) {
    if (c != '*' && c != '?' && !is_label_char(c)) {
      return make_error("motif de fenêtre invalide dans la table des permissions : " +
                        std::string(pattern));
    }
  }
  return {};
}

bool window_pattern_matches(std::string_view pattern, std::string_view label) {
  // Greedy glob with one backtrack point: the last "*" seen.
  std::size_t p = 0, l = 0;
  std::size_t star = std::string_view::npos, star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star stands for nothing at first; star_label marks where its run ends in the label.
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // On a mismatch, the last star takes one more character and the rest of the pattern is tried
      // again. With "am*t" against "ambient-widget", the star first stretches to the "t" at index
      // 6, the pattern then runs out too early, and the retries go on to the final "t", which
      // matches.
      p = star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The label is used up, so only stars may remain: "main*" matches "main", but "mainly" does not.
  return p == pattern.size();
}

// The result points into the table, so it is valid only while the entries stay in place. Names are
// compared exactly, case included, and the first matching entry wins.
const PermissionEntry* find_permission(std::span<const PermissionEntry> table,
                                       std::string_view bridge_name) {
  if (!bridge_name.starts_with(kBridgePrefix)) return nullptr;
  std::string_view rest = bridge_name.substr(kBridgePrefix.size());
  // "plugin:window|show" splits into "window" and "show"; without a bar there is no command to
  // look up.
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return nullptr;
  std::string_view module = rest.substr(0, bar);
  std::string_view command = rest.substr(bar + 1);
  for (const auto& entry : table) {
    if (entry.module == module && entry.command == command) return &entry;
  }
  return nullptr;
}

// Refusal is the default: an unknown command, an entry without patterns and a label that fits none
// of them all give false.
bool AppContext::is_permitted(std::string_view bridge_name, std::string_view window_label) const {
  const PermissionEntry* entry = find_permission(permissions, bridge_name);
  if (!entry) return false;
  for (const auto& pattern : entry->windows) {
    if (window_pattern_matches(pattern, window_label)) return true;
  }
  return false;
}

}  // namespace tolvek::config
