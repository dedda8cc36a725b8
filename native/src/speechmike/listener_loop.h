#pragma once
// The listener thread's body, with what it needs from outside passed in so
// that tests run it against fake devices and a fake clock.

#include <chrono>
#include <functional>
#include <memory>

#include "common/channel.h"
#include "common/locked.h"
#include "platform/hid.h"
#include "shell/app.h"
#include "speechmike/state.h"

namespace tolvek::speechmike {

struct ListenerEnv {
  shell::App& app;
  std::shared_ptr<Locked<SpeechMikeStatus>> status;
  std::shared_ptr<Locked<SpeechMikeDiagnostics>> diagnostics;
  platform::HidHost& hid;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Tests only: checked between steps; the application's listener never stops.
  std::function<bool()> stop = [] { return false; };
};

// Runs until env.stop() answers true (never, in the application).
void run_speechmike_listener(ListenerEnv env, Receiver<OutputReport> reports);

// Stores the new status and emits `speechmike-connection` when the status
// value, the product id or the message changed. Takes the diagnostics lock,
// then the status lock, never both at once; emits with neither held.
void update_speechmike_connection(shell::App& app, Locked<SpeechMikeStatus>& status,
                                  Locked<SpeechMikeDiagnostics>& diagnostics, SpeechMikeStatus new_status);

}  // namespace tolvek::speechmike
