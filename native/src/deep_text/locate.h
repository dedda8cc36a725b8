#pragma once
// Placing proposed edits on a text: approximate search of the text before the
// edit and of the text it replaces, refusal of what cannot be placed safely,
// and the order of application from the end of the text backwards.
//
// Pure computation. Positions are indices of code points in the text given,
// end positions exclusive.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deep_text/edit_input.h"

namespace tolvek::deep_text {

inline constexpr double kDefaultMinScore = 0.65;

// CR LF and lone CR as LF; `source[i]` is the index of the character that
// output character i came from (the CR of a CR LF pair).
struct NormalizedText {
  std::u32string chars;
  std::vector<size_t> source;
};
NormalizedText normalize_text(std::u32string_view chars);

enum class MatchKind { Exact, Fuzzy };

struct FuzzyMatch {
  size_t start = 0;
  size_t end = 0;
  double score = 0;
  size_t distance = 0;
  MatchKind kind = MatchKind::Exact;
  bool operator==(const FuzzyMatch&) const = default;
};

// Where the user works: among equally good occurrences the one nearest to
// `caret` wins, and two at the same distance are no match at all, since
// editing the wrong one would corrupt the text. Without a caret the first
// occurrence wins.
struct SearchOptions {
  double min_score = kDefaultMinScore;
  std::optional<size_t> caret;
};

// The best occurrence of `pattern` in `text`: an exact one if there is one,
// else a local alignment scored 1 − distance / max(lengths). None below
// `min_score`, for an empty text or pattern, or on a tie around the caret.
std::optional<FuzzyMatch> fuzzy_find(std::u32string_view text, std::u32string_view pattern,
                                     const SearchOptions& options);

enum class EditKind { Replace, Insert, Delete };

struct PlannedEdit {
  std::string replacement;  // UTF-8, the edit's newText
  size_t index = 0;         // position in the request
  size_t start = 0;
  size_t end = 0;
  EditKind kind = EditKind::Replace;
  bool operator==(const PlannedEdit&) const = default;
};

enum class SkipReason { Inert, EmptyAnchorInsert, NotFound, RangeTooLarge, Overlap, TargetChanged };
std::string_view skip_reason_name(SkipReason reason);

using Located = std::variant<PlannedEdit, SkipReason>;

// The anchor only places the edit: the text it covers must be the old text,
// up to whitespace, line ends, quote forms, zero-width characters and case,
// or the edit is NOT_FOUND.
Located locate_edit(std::u32string_view text, const EditInput& edit, const SearchOptions& options);

struct EditPlan {
  std::vector<PlannedEdit> edits;  // application order: from the end backwards
  std::vector<Located> outcomes;   // by request index
};

// Insertions at one position are applied latest request first, so that in
// the text they stand in request order.
EditPlan plan_edits(std::u32string_view text, const std::vector<EditInput>& edits, const SearchOptions& options);

struct SkippedEdit {
  size_t index = 0;
  SkipReason reason = SkipReason::NotFound;
  bool operator==(const SkippedEdit&) const = default;
};
// In request order.
std::vector<SkippedEdit> collect_skipped(const EditPlan& plan);

// Where the passage a preview was made from starts in the field now: the
// occurrence of its text whose caret (`captured_caret` into it) lies nearest
// the field's caret. None when the passage is no longer there as it was
// read, when two occurrences are as near, or, without a caret, when it occurs
// more than once.
std::optional<size_t> find_captured(std::u32string_view field, std::u32string_view captured, size_t captured_caret,
                                    std::optional<size_t> field_caret);

// Two texts that differ only in what locate_edit lets the old text differ by.
bool same_text_loosely(std::u32string_view a, std::u32string_view b);

}  // namespace tolvek::deep_text
