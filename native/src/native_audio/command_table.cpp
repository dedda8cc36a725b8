#include "native_audio/command_table.h"

#include <algorithm>

#include "native_audio/events.h"

namespace tolvek::native_audio {
namespace {

bool is_owner_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The owner goes into every event payload and names a capture: a short,
// plain id, never free text.
Result<std::string> read_owner(const arg::Reader& args) {
  auto owner = args.optional_string("owner");
  if (!owner) return make_error(owner.error());
  if (!*owner) return std::string(kDefaultOwner);
  const std::string& id = **owner;
  if (id.empty() || id.size() > 32 || !std::all_of(id.begin(), id.end(), is_owner_character))
    return make_error(std::string(kInvalidOwner));
  return id;
}

commands::Command owner_command(std::string_view name, CommandFunctions::OwnerFunction run) {
  return {name,
          [run = std::move(run)](const commands::Invocation& in) -> commands::Answer {
            auto state = in.state<NativeAudioState>();
            auto owner = read_owner(in.args);
            if (auto error = arg::first_error(state, owner)) return *error;
            return run(**state, *owner, in.window);
          },
          commands::lane::kCapture};
}

}  // namespace

commands::CommandTable command_table(CommandFunctions functions) {
  using commands::Answer;
  using commands::Invocation;
  return {
      {"start_native_capture",
       [start = std::move(functions.start)](const Invocation& in) -> Answer {
         auto state = in.state<NativeAudioState>();
         auto device_name = in.args.optional_string("deviceName");
         auto capture_system_audio = in.args.optional_boolean("captureSystemAudio");
         auto owner = read_owner(in.args);
         if (auto error = arg::first_error(state, device_name, capture_system_audio, owner)) return *error;
         return start(in.app, **state, *owner, std::move(*device_name), *capture_system_audio, in.window);
       },
       commands::lane::kCapture},
      owner_command("stop_native_capture", std::move(functions.stop)),
      owner_command("pause_native_capture", std::move(functions.pause)),
      owner_command("resume_native_capture", std::move(functions.resume)),
  };
}

}  // namespace tolvek::native_audio
