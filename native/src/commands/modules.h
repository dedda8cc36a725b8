#pragma once
// The module functions behind the forwarded commands. invoke_handler calls the
// linked modules; dispatch() takes another set so that tests can see exactly
// which arguments reach a module.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "deep_text/edit_input.h"
#include "native_audio/state.h"
#include "speechmike/state.h"

namespace tolvek::commands {

struct Modules {
  using Answer = Result<shell::Json>;

  std::function<Answer(const std::string& text)> inject_text;
  std::function<Answer(const std::vector<deep_text::EditInput>& edits, double min_score)> apply_text_edits;
  std::function<Answer(uint64_t before, uint64_t after)> read_caret_window;
  std::function<Answer(uint64_t settle_ms, uint64_t max_units)> read_selection_clipboard;
  std::function<Answer(speechmike::SpeechMikeState&)> speechmike_get_status;
  std::function<Answer(speechmike::SpeechMikeState&)> speechmike_get_diagnostics;
  std::function<Answer(speechmike::SpeechMikeState&, std::vector<uint8_t> report)> speechmike_set_led;
  std::function<Answer(speechmike::SpeechMikeState&, std::vector<uint8_t> report)> speechmike_write_report;
  std::function<Answer(shell::App&, native_audio::NativeAudioState&, std::optional<std::string> device_name,
                       std::optional<bool> capture_system_audio)>
      start_native_capture;
  std::function<Answer(native_audio::NativeAudioState&)> stop_native_capture;
  std::function<Answer(native_audio::NativeAudioState&)> pause_native_capture;
  std::function<Answer(native_audio::NativeAudioState&)> resume_native_capture;
  // Main thread only; never fails to its caller.
  std::function<void(shell::App&)> pin_to_all_desktops;
  std::function<Answer(shell::App&)> start_hub_listener;
  std::function<Answer()> auth_tokens_load;
  std::function<Answer(std::string access_token, std::string refresh_token)> auth_tokens_store;
  std::function<Answer()> auth_tokens_clear;
};

// The modules linked into this binary.
const Modules& linked_modules();

// invoke_handler with the given modules.
std::optional<Result<shell::Json>> dispatch(const CommandCall& call, shell::App& app,
                                            const shell::StateRegistry& states, const Modules& modules);

}  // namespace tolvek::commands
