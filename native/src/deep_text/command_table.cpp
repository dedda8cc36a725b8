#include "deep_text/command_table.h"

#include <algorithm>

#include "deep_text/edit_text.h"
#include "deep_text/locate.h"

namespace tolvek::deep_text {
namespace {

using commands::Answer;
using commands::Invocation;

constexpr uint64_t kDefaultCaretContext = 1500;
constexpr uint64_t kDefaultSettleMs = 120;
constexpr uint64_t kMaxSettleMs = 500;
constexpr uint64_t kDefaultMaxUnits = 3000;
constexpr uint64_t kMaxMaxUnits = 20000;

constexpr arg::Expected kSequence{"a sequence", "liste de modifications attendue"};
constexpr arg::Expected kEditInput{"struct EditInput", "modification attendue"};

Result<std::string> edit_field(const shell::Json& edit, const char* field, const arg::Mismatch& mismatch) {
  const auto it = edit.find(field);
  if (it == edit.end()) return make_error(fmt::format("missing field `{}`", field));
  return arg::as_string(*it, mismatch);
}

// An array of {anchorBefore, oldText, newText}; a missing or non-string field
// is refused naming that field.
Result<std::vector<EditInput>> as_edits(const shell::Json& value, const arg::Mismatch& mismatch) {
  if (!value.is_array()) return mismatch.type(value, kSequence);
  std::vector<EditInput> out;
  out.reserve(value.size());
  for (const shell::Json& item : value) {
    if (!item.is_object()) return mismatch.type(item, kEditInput);
    auto anchor_before = edit_field(item, "anchorBefore", mismatch);
    auto old_text = edit_field(item, "oldText", mismatch);
    auto new_text = edit_field(item, "newText", mismatch);
    if (auto error = arg::first_error(anchor_before, old_text, new_text)) return *error;
    out.push_back({std::move(*anchor_before), std::move(*old_text), std::move(*new_text)});
  }
  return out;
}

constexpr arg::Expected kShownPassage{"struct ShownPassage", "passage affiché attendu"};

// {text, caretOffset}: the passage a preview was made from.
Result<ShownPassage> as_shown(const shell::Json& value, const arg::Mismatch& mismatch) {
  if (!value.is_object()) return mismatch.type(value, kShownPassage);
  auto text = edit_field(value, "text", mismatch);
  if (!text) return make_error(text.error());
  const auto caret = value.find("caretOffset");
  if (caret == value.end()) return make_error("missing field `caretOffset`");
  auto caret_units = arg::as_u64(*caret, mismatch);
  if (!caret_units) return make_error(caret_units.error());
  return ShownPassage{std::move(*text), *caret_units};
}

struct EditRequest {
  std::vector<EditInput> edits;
  double min_score = kDefaultMinScore;
  ShownPassage shown;
};

Result<EditRequest> edit_request(const Invocation& in) {
  auto edits = in.args.required<std::vector<EditInput>>("edits", as_edits);
  auto min_score = in.args.optional_number("minScore");
  auto shown = in.args.required<ShownPassage>("window", as_shown);
  if (auto error = arg::first_error(edits, min_score, shown)) return *error;
  return EditRequest{std::move(*edits), std::clamp(min_score->value_or(kDefaultMinScore), 0.0, 1.0), std::move(*shown)};
}

}  // namespace

commands::CommandTable command_table(CommandFunctions functions) {
  return {
      {"apply_text_edits",
       [apply = std::move(functions.apply_text_edits)](const Invocation& in) -> Answer {
         auto request = edit_request(in);
         if (!request) return make_error(request.error());
         auto deep_text = in.state<DeepText>();
         if (!deep_text) return make_error(deep_text.error());
         return apply(**deep_text, request->edits, request->min_score, request->shown);
       },
       commands::lane::kKeys},
      {"plan_text_edits",
       [](const Invocation& in) -> Answer {
         auto request = edit_request(in);
         if (!request) return make_error(request.error());
         return plan_text_edits_on(request->edits, request->min_score, request->shown);
       }},
      {"read_caret_window",
       [read = std::move(functions.read_caret_window)](const Invocation& in) -> Answer {
         auto before = in.args.optional_u64("before");
         auto after = in.args.optional_u64("after");
         if (auto error = arg::first_error(before, after)) return *error;
         auto deep_text = in.state<DeepText>();
         if (!deep_text) return make_error(deep_text.error());
         return read(**deep_text, before->value_or(kDefaultCaretContext), after->value_or(kDefaultCaretContext));
       },
       commands::lane::kKeys},
      {"read_selection_clipboard",
       [read = std::move(functions.read_selection_clipboard)](const Invocation& in) -> Answer {
         auto settle_ms = in.args.optional_u64("settleMs");
         auto max_units = in.args.optional_u64("maxUnits");
         if (auto error = arg::first_error(settle_ms, max_units)) return *error;
         auto deep_text = in.state<DeepText>();
         if (!deep_text) return make_error(deep_text.error());
         return read(**deep_text, std::min(settle_ms->value_or(kDefaultSettleMs), kMaxSettleMs),
                     std::min(max_units->value_or(kDefaultMaxUnits), kMaxMaxUnits));
       },
       commands::lane::kKeys},
  };
}

}  // namespace tolvek::deep_text
