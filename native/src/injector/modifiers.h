#pragma once
// Keys sent while the user still holds a modifier reach the application with
// it: typed letters become shortcuts (Ctrl+A selects everything, the next
// letter replaces it). Every key sequence into the focused application first
// waits for the user to let go, for instance of the push-to-talk's Ctrl+Alt
// or of the confirmation's Ctrl+Enter.

#include <chrono>
#include <functional>

#include "common/result.h"
#include "platform/input_simulation.h"

namespace tolvek::injector {

using std::chrono::milliseconds;

// How long keys wait for the user to let go of a modifier, and how often it
// is looked at.
inline constexpr milliseconds kModifierWait{1000};
inline constexpr milliseconds kModifierPoll{20};

// Empty once no modifier is held, at most kModifierWait from now; else
// KEYBOARD_UNAVAILABLE with the layer's error, or MODIFIER_HELD. `waited`,
// when given, tells whether a modifier was still held at the first look.
Status wait_for_released_modifiers(platform::InputSimulation& input, const std::function<void(milliseconds)>& sleep,
                                   bool* waited = nullptr);

}  // namespace tolvek::injector
