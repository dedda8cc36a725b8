#pragma once
// The Linux implementations of the interfaces of platform/. Only the
// composition root (app/linux_backends.cpp) and the tests of a real system
// facility create them; every factory follows the convention described at
// the top of app/linux_backends.h.

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/accessibility.h"
#include "platform/audio_capture.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/global_hotkeys.h"
#include "platform/hid.h"
#include "platform/http_client.h"
#include "platform/input_simulation.h"
#include "platform/loopback.h"
#include "platform/loopback_capture.h"
#include "platform/secret_service.h"
#include "platform/tray.h"
#include "platform/url_opener.h"
#include "platform/virtual_desktops.h"

namespace tolvek::platform {

// The system's audio server (PulseAudio). Connects on open_host.
std::unique_ptr<AudioBackend> make_pulse_audio_backend();

// The monitor of the system's default playback device (PulseAudio).
// Connects on open.
std::unique_ptr<LoopbackSource> make_pulse_loopback_source();

// The machine's HID library, hidraw backend. Sets the library up on
// create_api.
std::unique_ptr<HidHost> make_hidapi_host();

// The session's Secret Service (libsecret). Reaches the bus on each call.
std::unique_ptr<SecretService> make_libsecret_service();

// The machine's TCP sockets on 127.0.0.1.
std::unique_ptr<LoopbackNetwork> make_tcp_loopback_network();

// Files and per-user directories through POSIX calls.
std::unique_ptr<Files> make_posix_files();

// The desktop's default application for a scheme (GIO). The application
// opened gets `user_heap_tunables` as its GLIBC_TUNABLES (unset when absent):
// the user's own value, not the one the host gives its web processes.
std::unique_ptr<UrlOpener> make_gio_url_opener(std::optional<std::string> user_heap_tunables);

// HTTPS with the system's trust store (libsoup).
std::unique_ptr<HttpClient> make_soup_http_client(const HttpClientOptions& options);

// The clipboard of the X display (nullptr: $DISPLAY). Connects on open();
// the serving thread stops with the object.
std::unique_ptr<Clipboard> make_x11_clipboard(const char* display_name = nullptr);

// The accessibility bus of the session and the window manager's active
// window on $DISPLAY. Connects on first use, on a thread of its own.
std::unique_ptr<Accessibility> make_atspi_accessibility();

// Default settings on the X display (nullptr: $DISPLAY) through XTEST.
// Fails when the display or its test extension is missing.
Result<std::unique_ptr<InputSimulation>> make_xtest_input(const char* display_name = nullptr);

// A connection of its own to the display (`display_name`, or the
// environment's when empty) and a thread that reads it.
Result<std::unique_ptr<GlobalHotkeys>> make_x11_global_hotkeys(HotkeyListener listener,
                                                               const std::string& display_name = "");

// The window manager's desktops on the X display (nullptr: $DISPLAY, the one
// the window shell uses). Fails when the display cannot be opened.
Result<std::unique_ptr<VirtualDesktops>> make_x11_virtual_desktops(const char* display_name = nullptr);

// Puts up the icon as a StatusNotifierItem with a dbusmenu menu. Fails when
// the session bus cannot be reached, when the item or its name cannot be
// exported, or when the image is malformed. When no StatusNotifierWatcher
// runs, the item is still exported and waits for one to appear.
Result<std::unique_ptr<TrayIcon>> make_sni_tray_icon(TrayIconSpec spec);

}  // namespace tolvek::platform
