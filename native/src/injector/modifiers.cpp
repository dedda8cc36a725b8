/*
 * Polls the modifiers until none is held, adding up the requested sleeps instead of reading a
 * clock.
 */
#include "injector/modifiers.h"

#include "injector/errors.h"

namespace tolvek::injector {

Status wait_for_released_modifiers(platform::InputSimulation& input, const std::function<void(milliseconds)>& sleep,
                                   bool* waited_for_release) {
  for (milliseconds waited{0};; waited += kModifierPoll) {
    auto held = input.modifiers_held();
    if (!held) return coded(kKeyboardUnavailable, held.error());
    if (waited == milliseconds{0} && waited_for_release != nullptr) *waited_for_release = *held;
    if (!*held) return {};
    // Checked after the look, so a release during the last sleep still counts: at most 51 looks
    // and 50 sleeps.
    if (waited >= kModifierWait) return coded(kModifierHeld, "une touche de modification reste enfoncée");
    sleep(kModifierPoll);
  }
}

}  // namespace tolvek::injector
