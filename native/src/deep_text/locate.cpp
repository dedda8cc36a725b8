#include "deep_text/locate.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

#include "common/utf8.h"
#include "deep_text/case_fold.h"

namespace tolvek::deep_text {
namespace {

constexpr int32_t kMatch = 3;
constexpr int32_t kMismatch = -3;
constexpr int32_t kGap = -2;
// Equally good alignments compared around the caret; more than this many
// means the text repeats itself so much that the caret decides nothing.
constexpr size_t kMaxCandidates = 32;

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_zero_width(char32_t c) {
  return c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

char32_t plain_quote(char32_t c) {
  switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0x02BC:
    case 0x0060:
    case 0x00B4:
      return U'\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
    case 0x00AB:
    case 0x00BB:
      return U'"';
    default:
      return c;
  }
}

// Quote forms and case do not tell two passages apart: the search and the
// comparison see every character in this form.
char32_t loose_char(char32_t c) { return fold_case(plain_quote(c)); }

// The form two texts share when they differ only loosely: zero-width
// characters gone, quotes plain, letters in lower case, every run of
// whitespace (line ends included) one space, none at the ends.
std::u32string loose_form(std::u32string_view text) {
  std::u32string out;
  bool pending_space = false;
  for (char32_t c : text) {
    if (is_zero_width(c)) continue;
    if (is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(U' ');
    pending_space = false;
    out.push_back(loose_char(c));
  }
  return out;
}

size_t levenshtein(std::u32string_view a, std::u32string_view b) {
  std::vector<size_t> previous(b.size() + 1);
  std::vector<size_t> current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

// The ends (text end, pattern end) of the best local alignments: the first
// cell of the best value, and with a caret every later row reaching it too.
struct AlignmentEnd {
  size_t text_end = 0;
  size_t pattern_end = 0;
};

std::vector<AlignmentEnd> best_alignment_ends(std::u32string_view t, std::u32string_view p, bool keep_ties) {
  std::vector<int32_t> previous(p.size() + 1, 0);
  std::vector<int32_t> current(p.size() + 1, 0);
  int32_t best = 0;
  std::vector<AlignmentEnd> ends;
  for (size_t i = 1; i <= t.size(); ++i) {
    current[0] = 0;
    bool row_taken = false;
    for (size_t j = 1; j <= p.size(); ++j) {
      const int32_t diagonal = previous[j - 1] + (t[i - 1] == p[j - 1] ? kMatch : kMismatch);
      const int32_t value = std::max({0, diagonal, previous[j] + kGap, current[j - 1] + kGap});
      current[j] = value;
      if (value > best) {
        best = value;
        ends.assign(1, {i, j});
        row_taken = true;
      } else if (keep_ties && value == best && best > 0 && !row_taken && ends.size() < kMaxCandidates + 1) {
        ends.push_back({i, j});
        row_taken = true;
      }
    }
    std::swap(previous, current);
  }
  return ends;
}

// How many text characters before `text_end` the best alignment ending there
// covers: the reversed prefixes aligned with no floor. 0 when none scores.
size_t alignment_length(std::u32string_view t, size_t text_end, std::u32string_view p, size_t pattern_end) {
  std::vector<int32_t> previous(pattern_end + 1);
  std::vector<int32_t> current(pattern_end + 1);
  for (size_t j = 0; j <= pattern_end; ++j) previous[j] = kGap * static_cast<int32_t>(j);
  int32_t best = 0;
  size_t best_row = 0;
  for (size_t r = 1; r <= text_end; ++r) {
    current[0] = kGap * static_cast<int32_t>(std::min<size_t>(r, INT32_MAX / 4));
    const char32_t tc = t[text_end - r];
    int32_t row_best = std::numeric_limits<int32_t>::min();
    for (size_t j = 1; j <= pattern_end; ++j) {
      const int32_t diagonal = previous[j - 1] + (tc == p[pattern_end - j] ? kMatch : kMismatch);
      const int32_t value = std::max({diagonal, previous[j] + kGap, current[j - 1] + kGap});
      current[j] = value;
      row_best = std::max(row_best, value);
      if (value > best) {
        best = value;
        best_row = r;
      }
    }
    std::swap(previous, current);
    // Every later row only loses: each step back costs at least a gap, and
    // the whole pattern matching could win back at most its own length.
    if (row_best + kMatch * static_cast<int32_t>(pattern_end) < best) break;
  }
  return best_row;
}

// A candidate span in normalised positions, kept as source positions.
struct Span {
  size_t start = 0;  // normalised
  size_t end = 0;
  size_t distance = 0;
  double score = 0;
};

size_t distance_to(size_t caret, size_t start, size_t end) {
  if (caret < start) return start - caret;
  if (caret > end) return caret - end;
  return 0;
}

// Among the candidates (source ranges), the one nearest the caret; none on
// a tie. Without a caret, the first.
template <typename Range>
std::optional<size_t> nearest(const std::vector<Range>& ranges, std::optional<size_t> caret) {
  if (ranges.empty()) return std::nullopt;
  if (!caret) return 0;
  size_t best = 0;
  size_t best_distance = std::numeric_limits<size_t>::max();
  bool tied = false;
  for (size_t k = 0; k < ranges.size(); ++k) {
    const size_t d = distance_to(*caret, ranges[k].start, ranges[k].end);
    if (d < best_distance) {
      best = k;
      best_distance = d;
      tied = false;
    } else if (d == best_distance) {
      tied = true;
    }
  }
  if (tied) return std::nullopt;
  return best;
}

std::u32string utf32(std::string_view utf8) { return decode_utf8(utf8); }

}  // namespace

NormalizedText normalize_text(std::u32string_view chars) {
  NormalizedText out;
  out.chars.reserve(chars.size());
  out.source.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    out.source.push_back(i);
    if (c == U'\r') {
      out.chars.push_back(U'\n');
      if (i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
    } else {
      out.chars.push_back(c);
    }
  }
  return out;
}

std::optional<FuzzyMatch> fuzzy_find(std::u32string_view text, std::u32string_view pattern,
                                     const SearchOptions& options) {
  if (text.empty() || pattern.empty()) return std::nullopt;
  NormalizedText nt = normalize_text(text);
  std::u32string p = normalize_text(pattern).chars;
  std::transform(nt.chars.begin(), nt.chars.end(), nt.chars.begin(), loose_char);
  std::transform(p.begin(), p.end(), p.begin(), loose_char);
  const std::u32string& t = nt.chars;
  const size_t n = t.size();
  const size_t m = p.size();
  auto source_start = [&](size_t i) { return nt.source[std::min(i, n - 1)]; };
  auto source_end = [&](size_t i) { return i < n ? nt.source[i] : text.size(); };

  if (m <= n) {
    std::vector<FuzzyMatch> exact;
    for (size_t pos = t.find(p); pos != std::u32string::npos; pos = t.find(p, pos + 1)) {
      exact.push_back({source_start(pos), source_end(pos + m), 1.0, 0, MatchKind::Exact});
      if (!options.caret) break;
    }
    if (!exact.empty()) {
      const auto chosen = nearest(exact, options.caret);
      if (!chosen) return std::nullopt;
      return exact[*chosen];
    }
  }

  std::vector<FuzzyMatch> found;
  for (const AlignmentEnd& end : best_alignment_ends(t, p, options.caret.has_value())) {
    const size_t length = alignment_length(t, end.text_end, p, end.pattern_end);
    if (length == 0) continue;
    size_t start = end.text_end - length;
    size_t stop = end.text_end;
    if (!is_white_space(p.front())) {
      while (start < stop && is_white_space(t[start])) ++start;
    }
    if (!is_white_space(p.back())) {
      while (stop > start && is_white_space(t[stop - 1])) --stop;
    }
    if (start == stop) continue;
    const std::u32string_view span(t.data() + start, stop - start);
    const size_t distance = levenshtein(span, p);
    const double score = 1.0 - static_cast<double>(distance) / static_cast<double>(std::max(m, span.size()));
    if (score < options.min_score) continue;
    FuzzyMatch match{source_start(start), source_end(stop), score, distance, MatchKind::Fuzzy};
    // Rows of one alignment give overlapping spans: one place, counted once.
    const bool same_place = std::any_of(found.begin(), found.end(), [&](const FuzzyMatch& other) {
      return match.start < other.end && other.start < match.end;
    });
    if (!same_place) found.push_back(match);
    if (!options.caret) break;
  }
  if (found.size() > kMaxCandidates) return std::nullopt;
  const auto chosen = nearest(found, options.caret);
  if (!chosen) return std::nullopt;
  return found[*chosen];
}

std::string_view skip_reason_name(SkipReason reason) {
  switch (reason) {
    case SkipReason::Inert:
      return "INERT";
    case SkipReason::EmptyAnchorInsert:
      return "EMPTY_ANCHOR_INSERT";
    case SkipReason::NotFound:
      return "NOT_FOUND";
    case SkipReason::RangeTooLarge:
      return "RANGE_TOO_LARGE";
    case SkipReason::Overlap:
      return "OVERLAP";
    case SkipReason::TargetChanged:
      return "TARGET_CHANGED";
  }
  return "NOT_FOUND";
}

std::optional<size_t> find_captured(std::u32string_view field, std::u32string_view captured, size_t captured_caret,
                                    std::optional<size_t> field_caret) {
  if (captured.empty()) return std::nullopt;
  struct At {
    size_t start;
    size_t end;
  };
  std::vector<At> carets;
  for (size_t pos = field.find(captured); pos != std::u32string_view::npos; pos = field.find(captured, pos + 1)) {
    if (carets.size() > kMaxCandidates) return std::nullopt;
    carets.push_back({pos + captured_caret, pos + captured_caret});
  }
  if (carets.empty() || (!field_caret && carets.size() > 1)) return std::nullopt;
  const auto chosen = nearest(carets, field_caret);
  if (!chosen) return std::nullopt;
  return carets[*chosen].start - captured_caret;
}

bool same_text_loosely(std::u32string_view a, std::u32string_view b) { return loose_form(a) == loose_form(b); }

namespace {

// Letters and digits of the scripts a note is written in (Latin with its
// accented forms, Greek, Cyrillic).
bool is_word_char(char32_t c) {
  if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return c >= 0x370 && c <= 0x4FF;
}

// A passage that starts or ends inside a word ("10 mg" within "110 mg") is
// another passage, not the one the user named.
bool stands_alone(std::u32string_view text, size_t start, size_t end) {
  const auto word = [&](size_t i) { return i < text.size() && is_word_char(text[i]); };
  if (start > 0 && word(start) && word(start - 1)) return false;
  return !(end > 0 && word(end - 1) && word(end));
}

}  // namespace

Located locate_edit(std::u32string_view text, const EditInput& edit, const SearchOptions& options) {
  const std::u32string anchor = utf32(edit.anchor_before);
  const std::u32string old_text = utf32(edit.old_text);
  if (old_text.empty()) {
    if (edit.new_text.empty()) return SkipReason::Inert;
    if (anchor.empty()) return SkipReason::EmptyAnchorInsert;
    const auto match = fuzzy_find(text, anchor, options);
    if (!match) return SkipReason::NotFound;
    return PlannedEdit{edit.new_text, 0, match->end, match->end, EditKind::Insert};
  }

  const auto match = fuzzy_find(text, anchor + old_text, options);
  if (!match) return SkipReason::NotFound;
  size_t start = match->start;
  const size_t end = match->end;
  if (!anchor.empty()) {
    const std::u32string_view window = text.substr(start, end - start);
    if (const auto in_window = fuzzy_find(window, anchor, {.min_score = options.min_score, .caret = std::nullopt})) {
      start += in_window->end;
    } else {
      start = end - std::min(end - start, old_text.size());
    }
  }
  if (static_cast<double>(end - start) > 3.0 * static_cast<double>(old_text.size()) + 8.0) {
    return SkipReason::RangeTooLarge;
  }
  // The anchor may be misheard; the text replaced may not.
  if (!same_text_loosely(text.substr(start, end - start), old_text)) return SkipReason::NotFound;
  if (!stands_alone(text, start, end)) return SkipReason::NotFound;
  return PlannedEdit{edit.new_text, 0, start, end, edit.new_text.empty() ? EditKind::Delete : EditKind::Replace};
}

EditPlan plan_edits(std::u32string_view text, const std::vector<EditInput>& edits, const SearchOptions& options) {
  EditPlan plan;
  plan.outcomes.reserve(edits.size());
  std::vector<size_t> located;
  for (size_t index = 0; index < edits.size(); ++index) {
    Located outcome = locate_edit(text, edits[index], options);
    if (auto* planned = std::get_if<PlannedEdit>(&outcome)) {
      planned->index = index;
      located.push_back(index);
    }
    plan.outcomes.push_back(std::move(outcome));
  }
  auto planned = [&](size_t index) -> PlannedEdit& { return std::get<PlannedEdit>(plan.outcomes[index]); };
  std::stable_sort(located.begin(), located.end(), [&](size_t a, size_t b) {
    const PlannedEdit& x = planned(a);
    const PlannedEdit& y = planned(b);
    if (x.start != y.start) return x.start > y.start;
    if (x.end != y.end) return x.end < y.end;
    // Each insertion at a place goes in front of those applied there before.
    return x.start == x.end && a > b;
  });
  size_t kept_start = std::numeric_limits<size_t>::max();
  for (size_t index : located) {
    const PlannedEdit edit = planned(index);
    if (edit.end > kept_start) {
      plan.outcomes[index] = SkipReason::Overlap;
      continue;
    }
    kept_start = edit.start;
    plan.edits.push_back(edit);
  }
  return plan;
}

std::vector<SkippedEdit> collect_skipped(const EditPlan& plan) {
  std::vector<SkippedEdit> out;
  for (size_t index = 0; index < plan.outcomes.size(); ++index) {
    if (const auto* reason = std::get_if<SkipReason>(&plan.outcomes[index])) out.push_back({index, *reason});
  }
  return out;
}

}  // namespace tolvek::deep_text
