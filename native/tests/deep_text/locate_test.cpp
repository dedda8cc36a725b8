// Placing proposed edits on a text: the search, the checks that refuse an
// unsafe place, and the order of application.

#include "deep_text/locate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/utf8.h"

namespace tolvek::deep_text {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Decodes to code points, so every offset expected below counts characters, not bytes: "é" is one
// position although UTF-8 stores it in two bytes.
std::u32string u32(std::string_view utf8) { return decode_utf8(utf8); }

// The caret is an offset in code points into the text being searched, the same unit as the
// expected ranges.
SearchOptions at_caret(size_t caret) { return {.min_score = kDefaultMinScore, .caret = caret}; }

TEST(NormalizeText, LineEndsBecomeLineFeedsAndKeepTheirSource) {
  // A CR LF pair collapses to one line feed whose source is the index of the CR. The input holds
  // a=0, CR=1, LF=2, b=3, so "b" maps to 3 and index 2 never appears. A lone CR, at 4, becomes a
  // line feed as well. Ranges found in the normalized text are mapped back through these indexes.
  const NormalizedText out = normalize_text(U"a\r\nb\rc\n");
  EXPECT_EQ(out.chars, U"a\nb\nc\n");
  EXPECT_THAT(out.source, ElementsAre(0, 1, 3, 4, 5, 6));
}

// One search and its result. The expected range is half-open and refers to the text as given,
// before line ends are normalized; an empty optional means the search must refuse.
struct FindCase {
  const char* name;
  std::string text;
  std::string pattern;
  double min_score;
  std::optional<FuzzyMatch> expected;
};

class FuzzyFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(FuzzyFind, Finds) {
  const FindCase& c = GetParam();
  auto found = fuzzy_find(u32(c.text), u32(c.pattern), {.min_score = c.min_score, .caret = std::nullopt});
  // Both sides must agree on whether there is a match before either optional is dereferenced; when
  // both are empty the test ends at the return below.
  ASSERT_EQ(found.has_value(), c.expected.has_value());
  if (!found) return;
  EXPECT_EQ(found->start, c.expected->start);
  EXPECT_EQ(found->end, c.expected->end);
  EXPECT_EQ(found->distance, c.expected->distance);
  EXPECT_EQ(found->kind, c.expected->kind);
  // The score comes from a floating-point division, so it is compared with a tolerance, unlike the
  // integer fields.
  EXPECT_NEAR(found->score, c.expected->score, 1e-9);
}

// The score is one minus the distance over the longer length. In OneMisheardLetter the pattern has
// 19 characters and the passage 20, so one missing letter gives 1 - 1/20 = 0.95. "cxx" against
// "cha" has two of three letters wrong, about 0.33, which is below 0.65. The cases with a minimum
// of 0.0 show that some results are refused whatever the threshold: nothing in common, an empty
// side, or a match made of spaces alone.
INSTANTIATE_TEST_SUITE_P(Cases, FuzzyFind,
                         ::testing::Values(FindCase{"Verbatim", "Tension artérielle 12/8.", "artérielle", 0.65,
                                                    FuzzyMatch{8, 18, 1.0, 0, MatchKind::Exact}},
                                           FindCase{"FirstOfTwoWithoutCaret", "toux, toux", "toux", 0.65,
                                                    FuzzyMatch{0, 4, 1.0, 0, MatchKind::Exact}},
                                           // CR LF in the text, LF in the pattern: the range covers both
                                           // characters of the pair.
                                           FindCase{"CrLfAcrossALineEnd", "Examen.\r\nRAS.", "Examen.\nRAS", 0.65,
                                                    FuzzyMatch{0, 12, 1.0, 0, MatchKind::Exact}},
                                           FindCase{"OneMisheardLetter", "Le patient présente une dyspnée d'effort.",
                                                    "une dyspnée d'efort", 0.65,
                                                    FuzzyMatch{20, 40, 1.0 - 1.0 / 20.0, 1, MatchKind::Fuzzy}},
                                           FindCase{"ThreeLettersTwoWrong", "le chat dort", "cxx", 0.65, std::nullopt},
                                           FindCase{"NothingInCommon", "abc", "xyz", 0.0, std::nullopt},
                                           FindCase{"EmptyPattern", "abc", "", 0.0, std::nullopt},
                                           FindCase{"EmptyText", "", "abc", 0.0, std::nullopt},
                                           // Only the spaces of the text match: trimmed, nothing is left.
                                           FindCase{"OnlyWhitespaceMatches", "a   b", "x   y", 0.0, std::nullopt},
                                           FindCase{"OutsideTheBasicPlaneCountsOnce", "𝄞 clé de sol", "clé", 0.65,
                                                    FuzzyMatch{2, 5, 1.0, 0, MatchKind::Exact}}),
                         [](const auto& info) { return info.param.name; });

// "toux" stands at [0, 4), [17, 21) and [36, 40). Caret 19 lies inside the second and caret 40
// touches the end of the third, so each has a distance of zero to one occurrence and the first in
// the text no longer wins by default.
TEST(FuzzyFindNearCaret, TheOccurrenceNearestTheCaretWins) {
  const std::u32string text = U"toux sèche. Puis toux grasse. Enfin toux.";
  auto found = fuzzy_find(text, U"toux", at_caret(19));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, 17u);
  found = fuzzy_find(text, U"toux", at_caret(40));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, 36u);
}

TEST(FuzzyFindNearCaret, ATieIsNoMatch) {
  // Caret at 6: two characters from the end of the first occurrence and from
  // the start of the second.
  EXPECT_FALSE(fuzzy_find(U"toux ,, toux", U"toux", at_caret(6)));
  // The same tie between approximate matches: "la tiux" stands at [0, 7) and [9, 16), one
  // character either side of caret 8, and both differ from the pattern by one letter.
  EXPECT_FALSE(fuzzy_find(U"la tiux, la tiux", U"la toux", at_caret(8)));
}

// Both occurrences miss one "f" and score the same, so only the caret at the end of the text
// separates them and picks the one at 22.
TEST(FuzzyFindNearCaret, ApproximateOccurrencesAreComparedToo) {
  const std::u32string text = U"dyspnée d'efort, puis dyspnée d'efort";
  auto found = fuzzy_find(text, U"dyspnée d'effort", at_caret(text.size()));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, 22u);
  EXPECT_EQ(found->end, text.size());
}

// What is left empty decides the kind of edit: no old text inserts after the anchor, no new text
// deletes, and neither makes the edit inert.
EditInput edit(std::string anchor, std::string old_text, std::string new_text) {
  return {std::move(anchor), std::move(old_text), std::move(new_text)};
}

// The expected value is either a planned edit or the reason for refusing it, so one comparison
// covers both outcomes.
struct LocateCase {
  const char* name;
  std::string text;
  EditInput edit;
  Located expected;
};

class LocateEdit : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateEdit, Locates) {
  const LocateCase& c = GetParam();
  // A lone edit has index 0 in its result; in a plan the index is the edit's position in the
  // request.
  EXPECT_EQ(locate_edit(u32(c.text), c.edit, {}), c.expected);
}

// The planned range covers the old text only, never the anchor. An anchor may be approximate, but
// the old text may differ only loosely, as in quote shape, spacing or letter case. A good score is
// not enough: "hyperkaliémie" is two edits from "hypokaliémie", 1 - 2/13 or about 0.85, well over
// 0.65, and must still be refused because it means something else. The last two cases match anchor
// and old text verbatim, yet the range would begin inside a number or a word, so they are refused
// too.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocateEdit,
    ::testing::Values(LocateCase{"VerbatimReplacement", "Patient fébrile à 39 °C.", edit("fébrile à ", "39", "38,5"),
                                 PlannedEdit{"38,5", 0, 18, 20, EditKind::Replace}},
                      LocateCase{"Deletion", "Toux sèche persistante.", edit("Toux ", "sèche ", ""),
                                 PlannedEdit{"", 0, 5, 11, EditKind::Delete}},
                      LocateCase{"InsertionAfterItsAnchor", "Pas de fièvre.", edit("Pas de", "", " notion de"),
                                 PlannedEdit{" notion de", 0, 6, 6, EditKind::Insert}},
                      LocateCase{"MisheardAnchor", "Le patient a une toux.",
                                 edit("Le patien a une ", "toux", "dyspnée"),
                                 PlannedEdit{"dyspnée", 0, 17, 21, EditKind::Replace}},
                      LocateCase{"OldTextDiffersLoosely", "Toux ’sèche’  Persistante",
                                 edit("", "Toux 'sèche' persistante", "x"),
                                 PlannedEdit{"x", 0, 0, 25, EditKind::Replace}},
                      LocateCase{"CrLfInTheText", "Examen.\r\nRAS.", edit("", "Examen.\nRAS", "Normal"),
                                 PlannedEdit{"Normal", 0, 0, 12, EditKind::Replace}},
                      LocateCase{"Inert", "abc", edit("a", "", ""), SkipReason::Inert},
                      LocateCase{"InsertionWithoutAnchor", "abc", edit("", "", "x"), SkipReason::EmptyAnchorInsert},
                      LocateCase{"InsertionAnchorAbsent", "abc", edit("xyz", "", "d"), SkipReason::NotFound},
                      LocateCase{"OldTextAbsentAnchorPresent", "Le patient présente une toux.",
                                 edit("Le patient présente une ", "fièvre", "toux"), SkipReason::NotFound},
                      LocateCase{"HypoIsNotHyper", "Bilan : hypokaliémie modérée.",
                                 edit("Bilan : ", "hyperkaliémie", "hyponatrémie"), SkipReason::NotFound},
                      LocateCase{"HypoIsNotHyperWithoutAnchor", "Bilan : hypokaliémie modérée.",
                                 edit("", "hyperkaliémie", "hyponatrémie"), SkipReason::NotFound},
                      LocateCase{"TenIsNotAHundred", "Paracétamol 100 mg trois fois par jour.",
                                 edit("Paracétamol ", "10 mg", "1 g"), SkipReason::NotFound},
                      LocateCase{"TenIsNotPartOfAHundredAndTen", "Paracétamol 110 mg trois fois par jour.",
                                 edit("Paracétamol 1", "10 mg", "1 g"), SkipReason::NotFound},
                      LocateCase{"NotTheEndOfALongerWord", "Bilan : hypokaliémie modérée.",
                                 edit("Bilan : hypo", "kaliémie", "natrémie"), SkipReason::NotFound}),
    [](const auto& info) { return info.param.name; });

// Distance is measured to the anchor and old text together. "TA 12/8" stands at [0, 7) and [19,
// 26), so caret 13 is six characters from each and the edit is refused. Measured to "12/8" alone,
// at [3, 7) and [22, 26), the distances would be 6 and 9 and there would be no tie.
TEST(LocateEditNearCaret, TheOccurrenceNearestTheCaretIsEdited) {
  const std::u32string text = U"TA 12/8. Contrôle: TA 12/8.";
  EXPECT_EQ(locate_edit(text, edit("TA ", "12/8", "13/8"), at_caret(27)),
            (Located{PlannedEdit{"13/8", 0, 22, 26, EditKind::Replace}}));
  // Halfway between the two: which one the user meant is unknown.
  EXPECT_EQ(locate_edit(text, edit("TA ", "12/8", "13/8"), at_caret(13)), (Located{SkipReason::NotFound}));
}

// The emoji is one position here, which puts "RAS" at 9; counted in UTF-16 units it would be at
// 10.
TEST(LocateEditUnits, CharactersOutsideTheBasicPlaneCountOnce) {
  const std::u32string text = U"😀 note : RAS";
  EXPECT_EQ(locate_edit(text, edit("note : ", "RAS", "rien"), {}),
            (Located{PlannedEdit{"rien", 0, 9, 12, EditKind::Replace}}));
}

// Edits are ordered by falling start so that applying one never shifts the range of those still to
// come: shortening "cinq" at 21 leaves [8, 13) and [3, 7) valid.
TEST(PlanEdits, AppliesFromTheEndAndRefusesOverlaps) {
  const std::u32string text = U"un deux trois quatre cinq";
  const std::vector<EditInput> edits = {
      edit("un ", "deux", "2"),       // [3, 7)
      edit("deux ", "trois", "3"),    // [8, 13)
      edit("", "deux trois", "2 3"),  // [3, 13): overlaps [8, 13)
      edit("", "", ""),               // inert
      edit("quatre ", "cinq", "5"),   // [21, 25)
  };
  const EditPlan plan = plan_edits(text, edits, {});
  std::vector<size_t> order;
  for (const PlannedEdit& e : plan.edits) order.push_back(e.index);
  EXPECT_THAT(order, ElementsAre(4, 1, 0));
  // Edits refused while being located and those refused for overlapping come back in one list,
  // here in request order.
  EXPECT_THAT(collect_skipped(plan),
              ElementsAre(SkippedEdit{2, SkipReason::Overlap}, SkippedEdit{3, SkipReason::Inert}));
}

// Ends are exclusive, so a range ending at 17 and one starting at 17 share no character and both
// stay.
TEST(PlanEdits, TouchingRangesAreKeptAndTheLaterStartWinsAnOverlap) {
  const std::u32string text = U"Toux sèche depuis trois jours, sans fièvre.";
  // "sèche depuis" [5, 17) and " trois jours" [17, 29) touch.
  EXPECT_THAT(
      collect_skipped(plan_edits(
          text, {edit("Toux ", "sèche depuis", "grasse depuis"), edit("sèche depuis", " trois jours", " deux jours")},
          {})),
      IsEmpty());
  // "sèche depuis trois" [5, 23) and "depuis trois jours" [11, 29): the later start stays.
  const EditPlan plan = plan_edits(
      text, {edit("Toux ", "sèche depuis trois", "grasse"), edit("Toux sèche ", "depuis trois jours", "depuis hier")},
      {});
  ASSERT_EQ(plan.edits.size(), 1u);
  EXPECT_EQ(plan.edits[0].index, 1u);
  EXPECT_THAT(collect_skipped(plan), ElementsAre(SkippedEdit{0, SkipReason::Overlap}));
}

// Both edits start at 6, the insertion as [6, 6) and the replacement as [6, 12). The insertion is
// kept and the replacement is reported as an overlap, even though it comes first in the request.
TEST(PlanEdits, AnInsertionGoesBeforeAReplacementAtItsPlace) {
  const EditPlan plan =
      plan_edits(U"Bilan normal.", {edit("Bilan ", "normal", "anormal"), edit("Bilan ", "", "sanguin ")}, {});
  ASSERT_EQ(plan.edits.size(), 1u);
  EXPECT_EQ(plan.edits[0].index, 1u);
  EXPECT_THAT(collect_skipped(plan), ElementsAre(SkippedEdit{0, SkipReason::Overlap}));
}

// Applying the plan as the edit loop does (each insertion at its place,
// pushing what is there to the right) must give the insertions in request
// order.
TEST(PlanEdits, InsertionsAtOnePlaceEndUpInRequestOrder) {
  std::u32string text = U"Traitement : .";
  const EditPlan plan = plan_edits(text, {edit("Traitement :", "", " A"), edit("Traitement :", "", " B")}, {});
  ASSERT_EQ(plan.edits.size(), 2u);
  // The plan is applied in its own order with no offset correction. Both insertions are at 12, so
  // " B" must come first in the plan: " A", inserted next at the same place, then pushes it to the
  // right.
  for (const PlannedEdit& e : plan.edits) text.replace(e.start, e.end - e.start, u32(e.replacement));
  EXPECT_EQ(text, U"Traitement : A B .");
}

TEST(PlanEdits, EmptyRequest) {
  const EditPlan plan = plan_edits(U"texte", {}, {});
  EXPECT_THAT(plan.edits, IsEmpty());
  EXPECT_THAT(collect_skipped(plan), IsEmpty());
}

// The report of applied edits gives these strings as the reason for a skip, so changing one
// changes what its readers receive.
TEST(SkipReasons, Names) {
  EXPECT_EQ(skip_reason_name(SkipReason::Inert), "INERT");
  EXPECT_EQ(skip_reason_name(SkipReason::EmptyAnchorInsert), "EMPTY_ANCHOR_INSERT");
  EXPECT_EQ(skip_reason_name(SkipReason::NotFound), "NOT_FOUND");
  EXPECT_EQ(skip_reason_name(SkipReason::RangeTooLarge), "RANGE_TOO_LARGE");
  EXPECT_EQ(skip_reason_name(SkipReason::Overlap), "OVERLAP");
  EXPECT_EQ(skip_reason_name(SkipReason::TargetChanged), "TARGET_CHANGED");
}

// The table the web's documents' placer runs too: where each edit lands, as
// apply_text_edits places it (in the shown passage, found again in the text).
TEST(PlacingCases, EachEditLandsWhereTheTableSays) {
  std::ifstream file(TOLVEK_PLACING_CASES);
  ASSERT_TRUE(file) << TOLVEK_PLACING_CASES;
  std::stringstream content;
  content << file.rdbuf();
  const Json table = Json::parse(content.str());
  // With an empty table the loop would run no case and the test would pass without checking
  // anything.
  ASSERT_FALSE(table["cases"].empty());
  for (const Json& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::u32string text = u32(c["text"].get<std::string>());
    const Json& e = c["edit"];
    const EditInput input{e["anchorBefore"], e["oldText"], e["newText"]};
    std::optional<size_t> caret;
    if (c.contains("caret")) caret = c["caret"].get<size_t>();
    // Without a window the passage is the whole text; with one it is the half-open range [start,
    // end) of it.
    size_t start = 0;
    size_t end = text.size();
    if (c.contains("window")) {
      start = c["window"][0].get<size_t>();
      end = c["window"][1].get<size_t>();
    }
    // The view is made before the cut, so the passage points into the text itself. Cutting the
    // string directly would create a temporary and leave the view dangling.
    const std::u32string_view passage = std::u32string_view(text).substr(start, end - start);
    std::optional<size_t> passage_caret;
    // Moves the caret into the passage's own offsets. The subtraction is unsigned, so a case's
    // caret must not lie before its window.
    if (caret) passage_caret = *caret - start;
    // The caret in the field minus the caret in the passage tells where the passage should begin.
    // Without a caret, 0 and the window's start stand in and give the same place.
    ASSERT_EQ(find_captured(text, passage, passage_caret.value_or(0), caret.value_or(start)), start);
    const Located located = locate_edit(passage, input, {.min_score = kDefaultMinScore, .caret = passage_caret});
    // The table only says that the edit is refused, so any reason is accepted.
    if (c["placed"].is_null()) {
      EXPECT_TRUE(std::holds_alternative<SkipReason>(located));
      continue;
    }
    const auto* placed = std::get_if<PlannedEdit>(&located);
    // The message is evaluated only when the assertion fails, which is when the result does hold a
    // skip reason.
    ASSERT_TRUE(placed) << skip_reason_name(std::get<SkipReason>(located));
    // Placement is relative to the passage while the table counts from the start of the text, so
    // the window's start is added back.
    EXPECT_EQ(start + placed->start, c["placed"][0].get<size_t>());
    EXPECT_EQ(start + placed->end, c["placed"][1].get<size_t>());
  }
}

// The passage's expected start is the field caret minus the passage caret: 14 - 2 = 12 picks the
// second "RAS.", 2 - 2 = 0 the first. With 6 - 0 = 6 both are six characters away and neither is
// chosen.
TEST(FindCaptured, ThePassageIsFoundAgainByItsTextNearTheCaret) {
  const std::u32string field = U"RAS. Suite. RAS. Fin.";
  // "RAS." twice: the caret decides, and halfway it cannot.
  EXPECT_EQ(find_captured(field, U"RAS.", 2, 14), 12u);
  EXPECT_EQ(find_captured(field, U"RAS.", 2, 2), 0u);
  EXPECT_EQ(find_captured(field, U"RAS.", 0, 6), std::nullopt);
  // With no caret a repeated passage is refused, whereas the fuzzy search without a caret takes
  // the first occurrence.
  EXPECT_EQ(find_captured(field, U"RAS.", 0, std::nullopt), std::nullopt);
  // Changed since it was read, or never read.
  EXPECT_EQ(find_captured(field, U"RAS! Suite", 0, 0), std::nullopt);
  EXPECT_EQ(find_captured(field, U"", 0, 0), std::nullopt);
}

}  // namespace
}  // namespace tolvek::deep_text
