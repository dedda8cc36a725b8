#pragma once
#include "common/result.h"
#include "shell/app.h"
#include "speechmike/state.h"

namespace tolvek::speechmike {
// Starts the listener thread (unnamed, detached) for the life of the process.
Status spawn_speechmike_listener(shell::App& app, Receiver<OutputReport> reports, SpeechMikeState& state);
}  // namespace tolvek::speechmike
