#include "speechmike/command_table.h"

namespace tolvek::speechmike {
namespace {

using commands::Answer;
using commands::Invocation;

using ReportFunction = std::function<Answer(SpeechMikeState&, std::vector<uint8_t>)>;

// The LED and mode reports that the listener writes to the device.
commands::Command report_command(std::string_view name, ReportFunction run) {
  return {name, [run = std::move(run)](const Invocation& in) -> Answer {
            auto state = in.state<SpeechMikeState>();
            auto report = in.args.bytes("report");
            if (auto error = arg::first_error(state, report)) return *error;
            return run(**state, std::move(*report));
          }};
}

}  // namespace

commands::CommandTable command_table(CommandFunctions functions) {
  return {
      commands::state_command("speechmike_get_status", std::move(functions.get_status)),
      commands::state_command("speechmike_get_diagnostics", std::move(functions.get_diagnostics)),
      report_command("speechmike_set_led", std::move(functions.set_led)),
      report_command("speechmike_write_report", std::move(functions.write_report)),
  };
}

}  // namespace tolvek::speechmike
