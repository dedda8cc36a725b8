#pragma once
// What the composition root hands the modules: each module's facilities, as
// interfaces of platform/. The application builds them over Linux in
// app/linux_backends.cpp; tests hand fakes. Everything referred to here
// lives until the process ends.

#include <functional>
#include <memory>

#include "all_desktops/pinning.h"
#include "common/result.h"
#include "deep_text/edit_text.h"
#include "injector/paste.h"
#include "platform/audio_capture.h"
#include "platform/files.h"
#include "platform/hid.h"
#include "platform/loopback.h"
#include "platform/loopback_capture.h"
#include "platform/secret_service.h"
#include "platform/tray.h"
#include "platform/url_opener.h"
#include "plugins/global_shortcut.h"
#include "plugins/updater.h"

namespace tolvek::app {

using TrayFactory = std::function<Result<std::unique_ptr<platform::TrayIcon>>(platform::TrayIconSpec)>;

struct ModuleBackends {
  // native_audio: the microphones, and the computer's sound for the
  // consultation. Shared with the capture threads.
  std::shared_ptr<platform::AudioBackend> audio;
  std::shared_ptr<platform::LoopbackSource> system_sound;
  // speechmike
  platform::HidHost& hid;
  // injector
  injector::PasteBackends paste;
  // deep_text: the focused field of another application, and the keyboard.
  deep_text::DeepTextBackends deep_text;
  // hub_auth
  platform::LoopbackNetwork& loopback_network;
  // secret_store
  platform::SecretService& secrets;
  // all_desktops: opens the service on the main thread when first asked.
  all_desktops::DesktopsSource desktops;
  // plugins: global shortcuts (the display is opened on the first
  // registration), opening addresses, files, the updater's HTTP clients.
  plugins::HotkeysFactory hotkeys;
  std::shared_ptr<platform::UrlOpener> url_opener;
  platform::Files& files;
  plugins::HttpClientFactory http_client;
  // The notification area, put up by the set-up hook.
  TrayFactory make_tray;
};

}  // namespace tolvek::app
