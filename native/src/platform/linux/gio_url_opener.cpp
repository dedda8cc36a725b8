// The desktop's default application for a scheme, through GIO.

#include <gio/gio.h>

#include "platform/linux/backends.h"
#include "platform/url_opener.h"

namespace tolvek::platform {
namespace {

class GioUrlOpener final : public UrlOpener {
 public:
  Status open(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string reason = error != nullptr ? error->message : "raison inconnue";
    g_clear_error(&error);
    return make_error("Impossible d'ouvrir l'adresse dans l'application par défaut : " + reason);
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_gio_url_opener() { return std::make_unique<GioUrlOpener>(); }

}  // namespace tolvek::platform
