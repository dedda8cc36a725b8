#pragma once
// The commands that read and edit text in other applications, as the
// dispatcher reaches them.

#include <cstdint>
#include <functional>
#include <vector>

#include "deep_text/commands.h"
#include "deep_text/edit_input.h"
#include "shell/command.h"

namespace tolvek::deep_text {

// The functions behind the commands, called over the managed DeepText with
// the arguments once their defaults and bounds are applied; tests hand the
// table doubles.
struct CommandFunctions {
  std::function<commands::Answer(DeepText&, const std::vector<EditInput>& edits, double min_score,
                                 const ShownPassage& shown)>
      apply_text_edits = deep_text::apply_text_edits;
  std::function<commands::Answer(DeepText&, uint64_t before, uint64_t after)> read_caret_window =
      deep_text::read_caret_window;
  std::function<commands::Answer(DeepText&, uint64_t settle_ms, uint64_t max_units)> read_selection_clipboard =
      deep_text::read_selection_clipboard;
};

// apply_text_edits, plan_text_edits (what apply_text_edits would do, for a
// preview; pure), read_caret_window, read_selection_clipboard.
commands::CommandTable command_table(CommandFunctions functions = {});

}  // namespace tolvek::deep_text
