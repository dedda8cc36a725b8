/*
 * Creates the platform backends once and lends them to the modules through one ModuleBackends.
 * Most are made in the constructor; keyboard input, hotkeys, HTTP clients and the tray are handed
 * over as factories, and the desktop service opens on first request.
 */
#include "app/linux_backends.h"

#include <utility>

#include "platform/linux/backends.h"

namespace tolvek::app {

// The initializers run in the order the header declares the members, so modules_ must stay
// declared last: it dereferences hid_, secrets_ and others, which have to exist by then. Its
// desktops entry captures this, so the object cannot move.
LinuxBackends::LinuxBackends(std::optional<std::string> user_heap_tunables)
    : audio_(platform::make_pulse_audio_backend()),
      system_sound_(platform::make_pulse_loopback_source()),
      hid_(platform::make_hidapi_host()),
      clipboard_(platform::make_x11_clipboard()),
      accessibility_(platform::make_atspi_accessibility()),
      loopback_network_(platform::make_tcp_loopback_network()),
      secrets_(platform::make_libsecret_service()),
      url_opener_(platform::make_gio_url_opener(std::move(user_heap_tunables))),
      files_(platform::make_posix_files()),
      modules_{
          .audio = audio_,
          .system_sound = system_sound_,
          .hid = *hid_,
          .paste = {.clipboard = clipboard_.get(), .open_input = [] { return platform::make_xtest_input(); }},
          .deep_text = {.accessibility = accessibility_.get(),
                        .open_input = [] { return platform::make_xtest_input(); },
                        .clipboard = clipboard_.get()},
          .loopback_network = *loopback_network_,
          .secrets = *secrets_,
          .desktops = [this] { return desktops(); },
          .hotkeys =
              [](platform::HotkeyListener listener) { return platform::make_x11_global_hotkeys(std::move(listener)); },
          .url_opener = url_opener_,
          .files = *files_,
          .http_client = platform::make_soup_http_client,
          .make_tray = platform::make_sni_tray_icon,
      } {}

// The caller borrows the pointer; desktops_ keeps ownership. There is no lock, so calls must stay
// on the main thread.
Result<platform::VirtualDesktops*> LinuxBackends::desktops() {
  // A failed open is tried again when a window next needs the service.
  if (!desktops_) {
    auto made = platform::make_x11_virtual_desktops();
    if (!made) return make_error(made.error());
    // Reached only on success, so a failed open leaves desktops_ null.
    desktops_ = std::move(*made);
  }
  return desktops_.get();
}

}  // namespace tolvek::app
