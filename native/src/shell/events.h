#pragma once
// Events to the pages: names, what a page runs to receive one, and the
// shell's built-in event module (a page emitting to every window or to one).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/args.h"
#include "shell/app.h"
#include "shell/bridge.h"

namespace tolvek::shell {

// Letters, digits, "-", "/", ":", "_" and ".", not empty.
bool valid_event_name(std::string_view event);

// Events only the host sends: the sign-in tokens of the login listener, the
// SpeechMike's connection and buttons, native audio, the tray, the
// updater's and the global shortcuts' channels, and the shell's own
// "tolvek://" events. A page may listen to them but never emit one: the
// overlay could otherwise sign the main window into another account.
bool is_host_event(std::string_view event);

// The channel names the updater and the global-shortcut plugins accept
// from a page, inside the host's own names.
inline constexpr std::string_view kUpdaterChannelPrefix = "tolvek-updater-";
inline constexpr std::string_view kGlobalShortcutChannelPrefix = "global-shortcut/";

// An argument that names an event a page listens to: any other value is
// refused as "nom d'événement attendu".
Result<std::string> as_event_name(const Json& value, const arg::Mismatch& mismatch);

// The script a page runs to hand the event to its listeners.
std::string delivery_script(std::string_view event, const Json& payload);

// Events the shell sends a window about itself.
inline constexpr std::string_view kFocusChangedEvent = "tolvek://focus-changed";

// plugin:event|emit {event, payload}, emit_to {target, event, payload},
// listen {event} -> listener id, unlisten {event, eventId}.
// Listeners live in the page's bridge script; listen and unlisten only
// check the name and answer, so that a page may call them as commands.
ModuleHandler make_event_module(App& app);

}  // namespace tolvek::shell
