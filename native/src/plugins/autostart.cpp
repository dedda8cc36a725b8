/*
 * Switches the start at session opening on and off by writing or removing one desktop entry in the
 * user's configuration directory. The entry on disk is the whole state: each call works out the
 * path again and goes through platform::Files, with nothing cached. enable() builds the text from
 * the executable's path, escaped for the Exec key, and the plugin commands wrap the service's
 * answers as JSON.
 */
#include "plugins/autostart.h"

#include "common/log.h"

namespace tolvek::plugins {

namespace {

using shell::Json;

constexpr std::string_view kEntryName = "com.velkaro.tolvek.desktop";

// Characters that oblige an Exec argument to be quoted; we always quote.
// Inside the quotes these four keep their meaning unless escaped.
bool escaped_inside_quotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

}  // namespace

// Escapes in two passes that must keep this order: first for the Exec quoting, then for the file's
// string format. The path /opt/a$b becomes "/opt/a\$b" after the first and "/opt/a\\$b" after the
// second.
Result<std::string> desktop_exec_argument(std::string_view argument) {
  if (argument.empty()) return make_error("chemin de l'exécutable vide");
  std::string quoted = "\"";
  for (const char c : argument) {
    // The cast keeps UTF-8 bytes, negative where char is signed, from looking like control
    // characters. A line break let through here would start a new line in the entry.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return make_error("le chemin de l'exécutable contient un caractère de contrôle");
    if (escaped_inside_quotes(c)) quoted.push_back('\\');
    // "%" introduces a field code anywhere in Exec.
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // Exec is a string value: the file's own escape doubles every backslash.
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value.push_back('\\');
    value.push_back(c);
  }
  return value;
}

Result<std::string> autostart_entry(std::string_view executable) {
  auto exec = desktop_exec_argument(executable);
  if (!exec) return exec;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Velkaro Tolvek\n"
         "Comment=Velkaro Tolvek - Application de dictée vocale médicale\n"
         "Exec=" + *exec + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// Both lambdas hold a reference to `files`, as the member does, so it must outlive the service.
// The paths are looked up at each call, not at construction.
AutostartService::AutostartService(platform::Files& files)
    : AutostartService(
          files, [&files] { return files.user_directory(platform::UserDirectory::Config); },
          [&files] { return files.current_executable_path(); }) {}

AutostartService::AutostartService(platform::Files& files, PathSource config_directory, PathSource executable)
    : files_(files), config_directory_(std::move(config_directory)), executable_(std::move(executable)) {}

// Builds the path without touching the disk; neither the directory nor the entry has to exist.
Result<std::string> AutostartService::entry_path() {
  auto config = config_directory_();
  if (!config) return make_error("dossier de configuration introuvable : " + config.error());
  return *config + "/autostart/" + std::string(kEntryName);
}

// Everything that can fail without writing is settled before the directory is made. Enabling again
// replaces the entry, including one hidden by the user, since the new text has no Hidden line.
Status AutostartService::enable() {
  auto path = entry_path();
  if (!path) return make_error(path.error());
  auto executable = executable_();
  if (!executable) return make_error("exécutable introuvable : " + executable.error());
  auto entry = autostart_entry(*executable);
  if (!entry) return make_error(entry.error());
  // Drops the file name to get the autostart directory. entry_path() puts a "/" before the name,
  // so rfind finds one.
  if (auto made = files_.make_directories(path->substr(0, path->rfind('/'))); !made) return made;
  if (auto written = files_.write_file_atomically(*path, *entry, 0644); !written)
    return make_error("lancement au démarrage impossible à activer : " + written.error());
  LOG_INFO(log::kLibTarget, "lancement au démarrage de la session activé");
  return {};
}

Status AutostartService::disable() {
  auto path = entry_path();
  if (!path) return make_error(path.error());
  if (auto removed = files_.remove_file(*path); !removed)
    return make_error("lancement au démarrage impossible à désactiver : " + removed.error());
  LOG_INFO(log::kLibTarget, "lancement au démarrage de la session désactivé");
  return {};
}

Result<bool> AutostartService::is_enabled() {
  auto path = entry_path();
  if (!path) return make_error(path.error());
  auto content = files_.read_whole_file(*path);
  if (!content) return make_error(content.error());
  // No entry on disk is a plain "disabled", while a failed read has already been returned as an
  // error.
  if (!content->has_value()) return false;
  // An entry the user hid through the desktop's own settings does not start.
  return (*content)->find("\nHidden=true") == std::string::npos;
}

// Each command holds the shared pointer, so the service lives as long as the registered handlers.
Status install_autostart_plugin(shell::PluginRegistry& registry, std::shared_ptr<AutostartService> service) {
  const auto as_answer = [](const Status& status) -> Result<Json> {
    if (!status) return make_error(status.error());
    return Json(nullptr);
  };
  return registry.add_table(
      "autostart",
      {
          {"enable", [service, as_answer](const shell::PluginCall&) { return as_answer(service->enable()); }},
          {"disable", [service, as_answer](const shell::PluginCall&) { return as_answer(service->disable()); }},
          {"is_enabled",
           [service](const shell::PluginCall&) -> Result<Json> {
             auto enabled = service->is_enabled();
             if (!enabled) return make_error(enabled.error());
             return Json(*enabled);
           }},
      });
}

}  // namespace tolvek::plugins
