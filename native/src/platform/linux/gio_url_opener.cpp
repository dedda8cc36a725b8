// The desktop's default application for a scheme, through GIO.

#include <gio/gio.h>

#include <optional>
#include <utility>

#include "platform/linux/backends.h"
#include "platform/url_opener.h"

namespace tolvek::platform {
namespace {

// Hands a URL to GIO's default application for its scheme, with GLIBC_TUNABLES in the launched
// program's environment set to the value given at construction, or removed when none was given.
// Each open() builds its own launch context for this, so the environment of the calling process is
// left as it is.
class GioUrlOpener final : public UrlOpener {
 public:
  explicit GioUrlOpener(std::optional<std::string> user_heap_tunables)
      : user_heap_tunables_(std::move(user_heap_tunables)) {}

  Status open(const std::string& url) override {
    GError* error = nullptr;
    // The application opened gets the heap settings the user started us with.
    GAppLaunchContext* launch = g_app_launch_context_new();
    if (user_heap_tunables_) g_app_launch_context_setenv(launch, "GLIBC_TUNABLES", user_heap_tunables_->c_str());
    else g_app_launch_context_unsetenv(launch, "GLIBC_TUNABLES");
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), launch, &error);
    g_object_unref(launch);
    if (launched) return {};
    // The message is copied into the string first, because g_clear_error frees the GError that
    // owns it.
    std::string reason = error != nullptr ? error->message : "raison inconnue";
    g_clear_error(&error);
    return make_error("Impossible d'ouvrir l'adresse dans l'application par défaut : " + reason);
  }

 private:
  const std::optional<std::string> user_heap_tunables_;
};

}  // namespace

std::unique_ptr<UrlOpener> make_gio_url_opener(std::optional<std::string> user_heap_tunables) {
  return std::make_unique<GioUrlOpener>(std::move(user_heap_tunables));
}

}  // namespace tolvek::platform
