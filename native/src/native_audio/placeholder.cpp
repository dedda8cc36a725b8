/*
 * Gives the capture commands a form that records nothing: starting answers with not_built, while
 * stopping, pausing and resuming succeed with null and leave the state untouched.
 */
#include "common/not_built.h"
#include "native_audio/commands.h"

namespace tolvek::native_audio {
Result<shell::Json> start_native_capture(shell::App&, NativeAudioState&, std::optional<std::string>,
                                         std::optional<bool>) {
  return not_built("start_native_capture");
}
Result<shell::Json> stop_native_capture(NativeAudioState&) { return shell::Json(nullptr); }
Result<shell::Json> pause_native_capture(NativeAudioState&) { return shell::Json(nullptr); }
Result<shell::Json> resume_native_capture(NativeAudioState&) { return shell::Json(nullptr); }
}  // namespace tolvek::native_audio
