// The desktop's default application for a scheme, through GIO.

#include <gio/gio.h>

#include "common/heap_tunables.h"
#include "platform/linux/backends.h"
#include "platform/url_opener.h"

namespace tolvek::platform {
namespace {

class GioUrlOpener final : public UrlOpener {
 public:
  Status open(const std::string& url) override {
    GError* error = nullptr;
    // The application opened gets the heap settings the user started us with.
    GAppLaunchContext* launch = g_app_launch_context_new();
    if (const char* tunables = g_getenv("GLIBC_TUNABLES")) {
      if (auto user = without_fixed_heap_threshold(tunables))
        g_app_launch_context_setenv(launch, "GLIBC_TUNABLES", user->c_str());
      else g_app_launch_context_unsetenv(launch, "GLIBC_TUNABLES");
    }
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), launch, &error);
    g_object_unref(launch);
    if (launched) return {};
    std::string reason = error != nullptr ? error->message : "raison inconnue";
    g_clear_error(&error);
    return make_error("Impossible d'ouvrir l'adresse dans l'application par défaut : " + reason);
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_gio_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace tolvek::platform
