#pragma once
// The global-shortcut plugin: pages register system-wide key combinations
// and hear of each press and release on an event channel of their own.
//
//   plugin:global-shortcut|register {shortcuts: [text...], event: name}
//   plugin:global-shortcut|unregister {shortcuts: [text...]}
//   plugin:global-shortcut|is_registered {shortcut: text} -> bool
//
// Each press and release of a registered combination is emitted to the
// registering window as `event` with {shortcut, id, state}: the text the
// page registered, the registration's number and "Pressed" or "Released".
// Nothing is registered at start, and the display is not even opened until
// the first registration.

#include <functional>
#include <memory>

#include "common/result.h"
#include "platform/global_hotkeys.h"
#include "shell/bridge.h"

namespace tolvek::plugins {

using HotkeysFactory =
    std::function<Result<std::unique_ptr<platform::GlobalHotkeys>>(platform::HotkeyListener listener)>;

Status install_global_shortcut_plugin(shell::PluginRegistry& registry, HotkeysFactory factory);

}  // namespace tolvek::plugins
