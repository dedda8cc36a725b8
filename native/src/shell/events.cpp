/*
 * Checks the names of events that pages use, passes what they emit on to the App, and builds the
 * script that hands an event to a page. An emitted name goes through two gates, its characters and
 * then the list reserved for the host; listening needs only the first. No listener table is kept
 * here: listen hands out a number and unlisten just checks the name.
 */
#include "shell/events.h"

#include <memory>

#include "common/args.h"

namespace tolvek::shell {

// The ranges are spelled out, so the locale plays no part and any byte outside ASCII fails.
// "tray-menu" passes; "tray menu" and an empty name do not.
bool valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Names match whole and prefixes match any ending: "tray-x" is reserved, while
// "speechmike-input-2" is not.
bool is_host_event(std::string_view event) {
  static constexpr std::string_view kNames[] = {"hub-auth-tokens", "speechmike-connection", "speechmike-input"};
  static constexpr std::string_view kPrefixes[] = {"native-audio-", "tray-", kUpdaterChannelPrefix,
                                                   kGlobalShortcutChannelPrefix, "tolvek://"};
  for (const auto name : kNames) {
    if (event == name) return true;
  }
  for (const auto prefix : kPrefixes) {
    if (event.starts_with(prefix)) return true;
  }
  return false;
}

// The replace handler matters for text that is not valid UTF-8: dump would otherwise throw, and
// here the bad bytes become the replacement character.
std::string delivery_script(std::string_view event, const Json& payload) {
  // ASCII-only JSON: safe inside a script whatever the payload holds.
  const auto dump = [](const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); };
  // The leading test makes the script do nothing in a document where the bridge object does not
  // exist. The name is dumped as JSON too, which supplies its quotes and escapes.
  return "window.__TOLVEK_BRIDGE__&&window.__TOLVEK_BRIDGE__.__deliver(" + dump(Json(std::string(event))) + "," +
         dump(payload) + ");";
}

Result<std::string> as_event_name(const Json& value, const arg::Mismatch& mismatch) {
  static constexpr arg::Expected kEventName{"an event name", "nom d'événement attendu"};
  // The type test comes first because get_ref throws on anything but a string. A wrong type and a
  // forbidden character give the same kind of error.
  if (!value.is_string() || !valid_event_name(value.get_ref<const std::string&>()))
    return mismatch.type(value, kEventName);
  return value.get<std::string>();
}

namespace {

constexpr arg::Expected kTarget{"a window label", "libellé de fenêtre attendu"};

// emit_to's target: a label, or an object naming one.
Result<std::string> as_target_label(const Json& target, const arg::Mismatch& mismatch) {
  // The label is taken as given; whether a window bears it is left to emit_to.
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    const auto label = target.find("label");
    if (label != target.end() && label->is_string()) return label->get<std::string>();
  }
  return mismatch.type(target, kTarget);
}

Result<std::string> event_name(const Json& args) {
  return arg::Reader::for_shell(args).required<std::string>("event", as_event_name);
}

// The name of an event a page emits.
Result<std::string> page_event_name(const Json& args) {
  // Only emitting passes through here, so a page may listen for a host event but cannot send one
  // that other pages would take for the host's.
  auto event = event_name(args);
  if (event && is_host_event(*event)) return make_error("événement réservé à l'application : " + *event);
  return event;
}

}  // namespace

ModuleHandler make_event_module(App& app) {
  // Shared because a std::function may be copied and an atomic may not: every copy of the handler
  // then draws from the same counter, and two listen calls get different numbers even from
  // different windows. Counting starts at 1.
  auto next_listener = std::make_shared<std::atomic<uint64_t>>(1);
  return
      [&app, next_listener](std::string_view command, const Json& args, const Caller&) -> std::optional<Result<Json>> {
        // Wrapped in a lambda so that the payload is read only by the emitting commands, and only
        // once the name, and for emit_to the target, have been accepted.
        const auto payload = [&] { return arg::Reader::for_shell(args).any("payload"); };
        if (command == "emit") {
          auto event = page_event_name(args);
          if (!event) return make_error(event.error());
          if (auto status = app.emit(*event, payload()); !status) return make_error(status.error());
          return Json(nullptr);
        }
        if (command == "emit_to") {
          auto event = page_event_name(args);
          if (!event) return make_error(event.error());
          auto label = arg::Reader::for_shell(args).required<std::string>("target", as_target_label);
          if (!label) return make_error(label.error());
          if (auto status = app.emit_to(*label, *event, payload()); !status) return make_error(status.error());
          return Json(nullptr);
        }
        if (command == "listen") {
          auto event = event_name(args);
          if (!event) return make_error(event.error());
          return Json(next_listener->fetch_add(1));
        }
        if (command == "unlisten") {
          auto event = event_name(args);
          if (!event) return make_error(event.error());
          return Json(nullptr);
        }
        return std::nullopt;
      };
}

}  // namespace tolvek::shell
