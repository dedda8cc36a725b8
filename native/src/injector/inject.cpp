#include "injector/inject.h"

#include "common/log.h"
#include "injector/errors.h"
#include "injector/modifiers.h"

namespace tolvek::injector {
namespace {

constexpr std::string_view kTarget = "velkaro_tolvek_lib::commands";
constexpr std::string_view kTypingOperation = "type_text";

}  // namespace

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
  if (text.empty()) return shell::Json(nullptr);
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
  if (paste.status) return shell::Json(nullptr);

  switch (paste.keys) {
    case KeysSent::Paste:
      // The application has the text; only the key releases or the restore
      // of the user's clipboard went wrong.
      LOG_WARN(kTarget, "inject_text : collage fait, fin KO (" + paste.status.error() + ")");
      return shell::Json(nullptr);
    case KeysSent::ControlOnly:
      // Typing now could mix with a paste of unknown fate; the failure is
      // the caller's to show.
      LOG_WARN(kTarget, "inject_text : collage KO (" + paste.status.error() + ") → pas de repli");
      return make_error(paste.status.error());
    case KeysSent::None:
      break;
  }

  LOG_WARN(kTarget, "inject_text : collage KO (" + paste.status.error() + ") → repli " + std::string(kTypingOperation));
  auto input = keys.open_input();
  if (!input) return coded(kKeyboardUnavailable, input.error());
  Status typed = (*input)->type_text(text);
  input->reset();
  if (!typed) return coded(kKeyboardUnavailable, typed.error());
  return shell::Json(nullptr);
}

}  // namespace tolvek::injector
