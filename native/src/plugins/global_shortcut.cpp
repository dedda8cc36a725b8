#include "plugins/global_shortcut.h"

#include <map>
#include <string>
#include <vector>

#include "common/args.h"
#include "common/log.h"
#include "plugins/accelerator.h"
#include "shell/events.h"

namespace tolvek::plugins {
namespace {

using platform::Hotkey;
using platform::HotkeyId;
using platform::HotkeyState;
using shell::Json;

constexpr std::string_view kModule = "global-shortcut";

// One combination at least.
Result<std::vector<std::string>> as_shortcut_texts(const Json& value, const arg::Mismatch& mismatch) {
  static constexpr arg::Expected kShortcutTexts{"a non-empty sequence of strings", "liste de textes attendue"};
  if (value.is_array() && value.empty()) return mismatch.value(value, kShortcutTexts);
  return arg::as_strings(value, mismatch, kShortcutTexts);
}

Result<std::vector<std::string>> shortcut_texts(const Json& args) {
  return arg::Reader::for_shell(args).required<std::vector<std::string>>("shortcuts", as_shortcut_texts);
}

// Main thread only, except `post`, which the listener thread calls.
class GlobalShortcuts : public std::enable_shared_from_this<GlobalShortcuts> {
 public:
  explicit GlobalShortcuts(HotkeysFactory factory) : factory_(std::move(factory)) {}

  Result<Json> register_shortcuts(const shell::PluginCall& call) {
    auto texts = shortcut_texts(call.args);
    if (!texts) return make_error(texts.error());
    auto event = arg::Reader::for_shell(call.args).required<std::string>("event", shell::as_event_name);
    if (!event) return make_error(event.error());
    // A key press is the host's to report: on any other channel a page
    // could fake one.
    if (!event->starts_with(shell::kGlobalShortcutChannelPrefix))
      return make_error("argument event invalide : canal « " + std::string(shell::kGlobalShortcutChannelPrefix) +
                        "… » attendu");

    std::vector<std::pair<std::string, Hotkey>> wanted;
    for (const std::string& text : *texts) {
      auto hotkey = parse_accelerator(text);
      if (!hotkey) return make_error(hotkey.error());
      for (const auto& [earlier_text, earlier] : wanted)
        if (earlier == *hotkey) return make_error("Raccourci « " + text + " » demandé deux fois");
      if (find(*hotkey) != 0) return make_error("Raccourci « " + text + " » déjà enregistré");
      wanted.emplace_back(text, *hotkey);
    }
    if (Status opened = open(call.app); !opened) return make_error(opened.error());

    // All or nothing: a page that asked for several combinations holds
    // none of them when one fails.
    std::vector<HotkeyId> taken;
    for (const auto& [text, hotkey] : wanted) {
      const HotkeyId id = next_id_++;
      if (Status grabbed = hotkeys_->grab(id, hotkey); !grabbed) {
        for (HotkeyId done : taken) drop(done);
        LOG_WARN(log::kShellTarget, "raccourci global refusé", {"shortcut", text}, {"err", grabbed.error()});
        return make_error("Raccourci « " + text + " » indisponible : " + grabbed.error());
      }
      registrations_[id] = Registration{text, hotkey, std::string(call.caller.label), *event};
      taken.push_back(id);
      LOG_DEBUG(log::kShellTarget, "raccourci global enregistré", {"shortcut", text},
                {"window", std::string(call.caller.label)});
    }
    return Json(nullptr);
  }

  Result<Json> unregister_shortcuts(const shell::PluginCall& call) {
    auto texts = shortcut_texts(call.args);
    if (!texts) return make_error(texts.error());
    std::vector<Hotkey> hotkeys;
    for (const std::string& text : *texts) {
      auto hotkey = parse_accelerator(text);
      if (!hotkey) return make_error(hotkey.error());
      hotkeys.push_back(*hotkey);
    }
    // A combination that is not registered is already released.
    for (const Hotkey& hotkey : hotkeys)
      if (const HotkeyId id = find(hotkey); id != 0) drop(id);
    return Json(nullptr);
  }

  Result<Json> is_registered(const shell::PluginCall& call) {
    auto text = arg::Reader::for_shell(call.args).string("shortcut");
    if (!text) return make_error(text.error());
    auto hotkey = parse_accelerator(*text);
    if (!hotkey) return make_error(hotkey.error());
    return Json(find(*hotkey) != 0);
  }

  // The page that registered is gone: its grabs would hold the keys for a
  // channel nobody listens to, and refuse them to the page that comes next.
  void release_page(std::string_view window) {
    std::vector<HotkeyId> owned;
    for (const auto& [id, registration] : registrations_)
      if (registration.window == window) owned.push_back(id);
    for (HotkeyId id : owned) drop(id, /*tell_page=*/false);
    if (!owned.empty())
      LOG_DEBUG(log::kShellTarget, "raccourcis globaux de la page rendus", {"window", std::string(window)},
                {"count", std::to_string(owned.size())});
  }

 private:
  struct Registration {
    std::string shortcut;  // as the page wrote it
    Hotkey hotkey;
    std::string window;
    std::string event;
    // The page last heard "Pressed": it waits for a release.
    bool pressed = false;
  };

  // Gives the combination back. A page that heard the press of a key still
  // held hears its release now: after the ungrab the key's release goes to
  // whichever window has the focus, and the page would wait for it forever
  // (push-to-talk recording with nobody holding anything).
  void drop(HotkeyId id, bool tell_page = true) {
    hotkeys_->release(id);
    const auto found = registrations_.find(id);
    if (found == registrations_.end()) return;
    if (tell_page && found->second.pressed) send(id, found->second, HotkeyState::Released);
    registrations_.erase(found);
  }

  HotkeyId find(const Hotkey& hotkey) const {
    for (const auto& [id, registration] : registrations_)
      if (registration.hotkey == hotkey) return id;
    return 0;
  }

  Status open(shell::App& app) {
    if (hotkeys_) return {};
    std::weak_ptr<GlobalShortcuts> self = weak_from_this();
    shell::App* target = &app;
    auto opened = factory_([self, target](HotkeyId id, HotkeyState state) {
      // From the listener's thread to the main thread, where the
      // registrations live: a press after its unregistration finds nothing.
      (void)target->run_on_main_thread([self, id, state] {
        if (auto shortcuts = self.lock()) shortcuts->deliver(id, state);
      });
    });
    if (!opened) return make_error(opened.error());
    hotkeys_ = std::move(*opened);
    app_ = &app;
    return {};
  }

  void deliver(HotkeyId id, HotkeyState state) {
    const auto found = registrations_.find(id);
    if (found == registrations_.end()) return;
    found->second.pressed = state == HotkeyState::Pressed;
    send(id, found->second, state);
  }

  void send(HotkeyId id, const Registration& registration, HotkeyState state) {
    if (app_ == nullptr) return;
    Json payload = Json::object();
    payload["shortcut"] = registration.shortcut;
    payload["id"] = id;
    payload["state"] = state == HotkeyState::Pressed ? "Pressed" : "Released";
    if (Status sent = app_->emit_to(registration.window, registration.event, payload); !sent)
      LOG_WARN(log::kShellTarget, "événement de raccourci global perdu", {"err", sent.error()});
  }

  HotkeysFactory factory_;
  // Declared after the registrations: destroyed first, so the listener
  // thread has stopped before anything it reaches goes away.
  std::map<HotkeyId, Registration> registrations_;
  std::unique_ptr<platform::GlobalHotkeys> hotkeys_;
  shell::App* app_ = nullptr;
  HotkeyId next_id_ = 1;
};

}  // namespace

Status install_global_shortcut_plugin(shell::PluginRegistry& registry, HotkeysFactory factory) {
  auto shortcuts = std::make_shared<GlobalShortcuts>(std::move(factory));
  const auto command = [shortcuts](Result<Json> (GlobalShortcuts::*method)(const shell::PluginCall&)) {
    return [shortcuts, method](const shell::PluginCall& call) { return ((*shortcuts).*method)(call); };
  };
  registry.on_page_gone([shortcuts](std::string_view window) { shortcuts->release_page(window); });
  return registry.add_table(kModule, {
                                         {"register", command(&GlobalShortcuts::register_shortcuts)},
                                         {"unregister", command(&GlobalShortcuts::unregister_shortcuts)},
                                         {"is_registered", command(&GlobalShortcuts::is_registered)},
                                     });
}

}  // namespace tolvek::plugins
