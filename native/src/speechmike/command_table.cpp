#include "speechmike/command_table.h"

namespace tolvek::speechmike {
namespace {

using commands::Answer;
using commands::Invocation;

using ReportFunction = std::function<Answer(SpeechMikeState&, std::vector<uint8_t>)>;
using Report = std::vector<uint8_t>;
using ReportReader = std::function<Result<Report>(const arg::Reader&)>;

// A page may make the device do only what the application itself asks of
// it: light the LED or change mode. Any other output report could be a
// vendor command (firmware, configuration) that a page has no business
// sending.
ReportReader report_of_kind(bool (*accepted)(const Report&), arg::Expected expected) {
  return [accepted, expected](const arg::Reader& args) -> Result<Report> {
    return args.required<Report>("report", [&](const shell::Json& value, const arg::Mismatch& mismatch) -> Result<Report> {
      auto bytes = arg::as_bytes(value, mismatch);
      if (!bytes) return bytes;
      if (!accepted(*bytes)) return mismatch.value(value, expected);
      return bytes;
    });
  };
}

// The LED and mode reports that the listener writes to the device.
commands::Command report_command(std::string_view name, ReportReader read, ReportFunction run) {
  return {name, [read = std::move(read), run = std::move(run)](const Invocation& in) -> Answer {
            auto state = in.state<SpeechMikeState>();
            auto report = read(in.args);
            if (auto error = arg::first_error(state, report)) return *error;
            return run(**state, std::move(*report));
          }};
}

}  // namespace

commands::CommandTable command_table(CommandFunctions functions) {
  return {
      commands::state_command("speechmike_get_status", std::move(functions.get_status)),
      commands::state_command("speechmike_get_diagnostics", std::move(functions.get_diagnostics)),
      report_command("speechmike_set_led",
                     report_of_kind(is_led_report, {"the LED report", "rapport LED attendu"}),
                     std::move(functions.set_led)),
      report_command("speechmike_write_report",
                     report_of_kind(is_led_or_mode_report, {"the LED report or a mode report", "rapport LED ou de mode attendu"}),
                     std::move(functions.write_report)),
  };
}

}  // namespace tolvek::speechmike
