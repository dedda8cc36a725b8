/*
 * Answers each of the three text commands with what not_built returns for that command's name; the
 * arguments are unnamed and play no part.
 */
#include "common/not_built.h"
#include "deep_text/commands.h"

namespace tolvek::deep_text {
Result<shell::Json> apply_text_edits(const std::vector<EditInput>&, double) { return not_built("apply_text_edits"); }
Result<shell::Json> read_caret_window(uint64_t, uint64_t) { return not_built("read_caret_window"); }
Result<shell::Json> read_selection_clipboard(uint64_t, uint64_t) { return not_built("read_selection_clipboard"); }
}  // namespace tolvek::deep_text
