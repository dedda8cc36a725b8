#pragma once
// The SpeechMike commands as the dispatcher reaches them.

#include <cstdint>
#include <functional>
#include <vector>

#include "shell/command.h"
#include "speechmike/commands.h"
#include "speechmike/state.h"

namespace tolvek::speechmike {

// The functions behind the commands; tests hand the table doubles.
struct CommandFunctions {
  std::function<commands::Answer(SpeechMikeState&)> get_status = speechmike::speechmike_get_status;
  std::function<commands::Answer(SpeechMikeState&)> get_diagnostics = speechmike::speechmike_get_diagnostics;
  std::function<commands::Answer(SpeechMikeState&, std::vector<uint8_t> report)> set_led =
      speechmike::speechmike_set_led;
  std::function<commands::Answer(SpeechMikeState&, std::vector<uint8_t> report)> write_report =
      speechmike::speechmike_write_report;
};

// speechmike_get_status, speechmike_get_diagnostics, speechmike_set_led,
// speechmike_write_report.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::speechmike
