#include "injector/modifiers.h"

namespace tolvek::injector {

Status wait_for_released_modifiers(platform::InputSimulation& input, const std::function<void(milliseconds)>& sleep) {
  for (milliseconds waited{0};; waited += kModifierPoll) {
    auto held = input.modifiers_held();
    if (!held) return make_error(held.error());
    if (!*held) return {};
    if (waited >= kModifierWait) return make_error("une touche de modification reste enfoncée");
    sleep(kModifierPoll);
  }
}

}  // namespace tolvek::injector
