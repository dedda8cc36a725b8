#include "injector/inject.h"

#include "common/log.h"
#include "injector/errors.h"
#include "injector/modifiers.h"

namespace tolvek::injector {
namespace {

constexpr std::string_view kTarget = "velkaro_tolvek_lib::commands";
constexpr std::string_view kTypingOperation = "type_text";

// What became of the text, and whether the user's clipboard is back.
shell::Json answer(std::string_view delivery, bool clipboard_restored) {
  return shell::Json{{"delivery", std::string(delivery)}, {"clipboardRestored", clipboard_restored}};
}

}  // namespace

std::string_view delivery_of(platform::FetchState fetch) {
  switch (fetch) {
    case platform::FetchState::Fetched:
      return "pasted";
    case platform::FetchState::Waiting:
      return "left-on-clipboard";
    case platform::FetchState::TakenOver:
      break;
  }
  return "unconfirmed";
}

shell::Json nothing_to_inject() { return answer("pasted", true); }

Result<shell::Json> key_target_with(PasteServices& services) {
  auto input = services.open_input();
  if (!input) return make_error(input.error());
  auto target = (*input)->key_target();
  if (!target) return make_error(target.error());
  if (!*target) return shell::Json(nullptr);
  return shell::Json{{"window", (*target)->window}, {"own", (*target)->ours}};
}

namespace {

// Refuses a window the text is not for, just before the first key.
Status check_target(platform::InputSimulation& input, std::optional<uint64_t> expected) {
  auto target = input.key_target();
  if (!target) return coded(kKeyboardUnavailable, target.error());
  if (*target && (*target)->ours) {
    return coded(kOwnWindow, "une fenêtre de Tolvek a le focus");
  }
  if (expected && (!*target || (*target)->window != *expected)) {
    return coded(kTargetChanged, "la fenêtre de la dictée n'a plus le focus");
  }
  return {};
}

}  // namespace

Result<shell::Json> inject_with(PasteServices& services, const std::string& text, std::optional<uint64_t> target) {
  if (text.empty()) return nothing_to_inject();
  // The push-to-talk's modifiers may still be down when its text comes: with
  // Alt held, Ctrl+V is another shortcut, and typed letters become shortcuts.
  // Nothing is put on the clipboard or sent until the user lets go.
  std::unique_ptr<platform::InputSimulation> waited;
  if (auto input = services.open_input()) {
    const Status released = wait_for_released_modifiers(**input, services.sleep);
    if (!released) return make_error(released.error());
    const Status meant = check_target(**input, target);
    if (!meant) {
      LOG_WARN(kTarget, "inject_text : rien envoyé (" + meant.error() + ")");
      return make_error(meant.error());
    }
    waited = std::move(*input);
  }
  // The keys then go through the connection the wait used, not a new one.
  PasteServices keys{services.clipboard,
                     [&]() -> Result<std::unique_ptr<platform::InputSimulation>> {
                       if (waited) return std::move(waited);
                       return services.open_input();
                     },
                     services.sleep};
  const PasteReport paste = paste_with(keys, text, kInjectSettle);
  if (paste.keys == KeysSent::Paste) {
    if (!paste.status) {
      // Ctrl+V went out; only the key releases or the restore of the user's
      // clipboard went wrong, which the answer tells.
      LOG_WARN(kTarget, "inject_text : collage fait, fin KO (" + paste.status.error() + ")");
    }
    return answer(delivery_of(paste.fetch), paste.clipboard_restored);
  }
  if (paste.keys == KeysSent::ControlOnly) {
    // Typing now could mix with a paste of unknown fate; the failure is the
    // caller's to show.
    LOG_WARN(kTarget, "inject_text : collage KO (" + paste.status.error() + ") → pas de repli");
    return make_error(paste.status.error());
  }

  LOG_WARN(kTarget, "inject_text : collage KO (" + paste.status.error() + ") → repli " + std::string(kTypingOperation));
  auto input = keys.open_input();
  if (!input) return coded(kKeyboardUnavailable, input.error());
  Status typed = (*input)->type_text(text);
  input->reset();
  if (!typed) return coded(kKeyboardUnavailable, typed.error());
  return answer("typed", paste.clipboard_restored);
}

}  // namespace tolvek::injector
