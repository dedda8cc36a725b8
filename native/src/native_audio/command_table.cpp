#include "native_audio/command_table.h"

namespace tolvek::native_audio {

commands::CommandTable command_table(CommandFunctions functions) {
  using commands::Answer;
  using commands::Invocation;
  using commands::state_command;
  return {
      {"start_native_capture",
       [start = std::move(functions.start)](const Invocation& in) -> Answer {
         auto state = in.state<NativeAudioState>();
         auto device_name = in.args.optional_string("deviceName");
         auto capture_system_audio = in.args.optional_boolean("captureSystemAudio");
         if (auto error = arg::first_error(state, device_name, capture_system_audio)) return *error;
         return start(in.app, **state, std::move(*device_name), *capture_system_audio);
       }},
      state_command("stop_native_capture", std::move(functions.stop)),
      state_command("pause_native_capture", std::move(functions.pause)),
      state_command("resume_native_capture", std::move(functions.resume)),
  };
}

}  // namespace tolvek::native_audio
