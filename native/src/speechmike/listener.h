#pragma once
#include "common/result.h"
#include "platform/hid.h"
#include "shell/app.h"
#include "speechmike/state.h"

namespace tolvek::speechmike {
// Starts the listener thread (unnamed, detached) for the life of the process,
// on `hid`, which must live as long.
Status spawn_speechmike_listener(shell::App& app, Receiver<OutputReport> reports, SpeechMikeState& state,
                                 platform::HidHost& hid);
}  // namespace tolvek::speechmike
