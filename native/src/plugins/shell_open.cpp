#include "plugins/shell_open.h"

#include "common/args.h"
#include "common/log.h"
#include "shell/origin.h"

namespace tolvek::plugins {

Status check_openable_address(std::string_view address) {
  // The page's own links obey the same list (shell/origin.h).
  const std::string scheme = shell::url_scheme(address);
  if (scheme.empty()) return make_error("Ouverture refusée : l'adresse n'a pas de schéma");
  if (!shell::is_external_scheme(scheme))
    return make_error("Ouverture refusée : le schéma « " + scheme +
                      " » n'est pas autorisé (seuls http, https, mailto et tel le sont)");
  return {};
}

Status install_shell_open_plugin(shell::PluginRegistry& registry, std::shared_ptr<platform::UrlOpener> opener) {
  return registry.add("shell", "open", [opener](const shell::PluginCall& call) -> Result<shell::Json> {
    const auto args = arg::Reader::for_shell(call.args);
    auto address = args.string("path");
    if (!address) return make_error(address.error());
    // Naming the program to start would let a page run anything.
    auto with = args.optional_string("with");
    if (!with) return make_error(with.error());
    if (*with) return make_error("Ouverture refusée : le choix de l'application n'est pas pris en charge");
    if (Status allowed = check_openable_address(*address); !allowed) {
      LOG_WARN(log::kShellTarget, "ouverture d'adresse refusée", {"scheme", shell::url_scheme(*address)});
      return make_error(allowed.error());
    }
    if (Status opened = opener->open(*address); !opened) {
      // The address may carry a login nonce: only its scheme is logged.
      LOG_WARN(log::kShellTarget, "ouverture d'adresse impossible", {"scheme", shell::url_scheme(*address)},
               {"err", opened.error()});
      return make_error(opened.error());
    }
    return shell::Json(nullptr);
  });
}

}  // namespace tolvek::plugins
