// The logger as an operator meets it: which lines the filter variable lets
// through, when lines carry colour, what a line holds, and that there is only
// ever one logger.

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "common/log.h"

namespace tolvek::log {
namespace {

// Directive targets match as plain text prefixes, with no need to end at a "::". The rows below
// rely on it: a directive for "velkaro_tolvek" also covers this target, although the name goes on
// with "_lib".
constexpr std::string_view kCommands = "velkaro_tolvek_lib::commands";
constexpr std::string_view kSpeechMike = "velkaro_tolvek_lib::speechmike";
// Stands for a library's own target. Under the default filter even its errors are dropped; it
// passes only when a bare level such as "info" is given.
constexpr std::string_view kOther = "hyper::client";

// One question put to a filter: would a line of this level and target pass, given this text in the
// variable? Rows may share the same why, since one text is often asked about from both sides of
// its limit.
struct FilterCase {
  const char* why;
  std::optional<std::string> variable;  // nullopt: unset
  Level level;
  std::string_view target;
  bool passes;
};

// Printable form of a variable's value: bytes outside ASCII as \xNN.
std::string shown(const std::optional<std::string>& value) {
  if (!value) return "(unset)";
  std::string out = "\"";
  // Reading the bytes as unsigned keeps 0xFF a positive 255, which prints as \xff. A negative char
  // would print with a minus sign.
  for (unsigned char c : *value)
    out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : fmt::format("\\x{:02x}", c);
  return out + "\"";
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FilterCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.why << ": " << shown(c.variable); }

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, LetsThroughWhatTheVariableSays) {
  const FilterCase& c = GetParam();
  // A null pointer means unset and gives the default directives, while an empty text is a real
  // value that lets nothing through. The optional keeps the two apart up to this call.
  const Filter filter(directives_from_env(c.variable ? c.variable->c_str() : nullptr));
  EXPECT_EQ(filter.enabled(c.level, c.target), c.passes) << c.why;
}

// Each list opens with a valid directive that would by itself limit the program to errors. The
// rows using them expect debug or info lines to pass, so one bad piece must discard the whole list
// in favour of the default, not just be skipped.
const std::string kBadDirectives[] = {"velkaro_tolvek_lib=error,velkaro_tolvek=bavard", "velkaro_tolvek_lib=error,=debug",
                                      "velkaro_tolvek_lib=error,velkaro_tolvek=debug=info"};

// A valid text replaces the default entirely, and the longest matching target decides. With
// "velkaro_tolvek_lib::speechmike=warn,info", a speechmike line at Info is refused by its own
// directive, although the bare "info" would admit it; a commands line matches only the bare level,
// so Info passes and Debug does not. Text that is not valid UTF-8 counts as a bad list: "off"
// followed by two stray bytes gives the default, not silence.
INSTANTIATE_TEST_SUITE_P(
    Log, FilterTable,
    ::testing::Values(
        FilterCase{"unset: program debug", std::nullopt, Level::Debug, kCommands, true},
        FilterCase{"unset: program start-up target", std::nullopt, Level::Debug, kLibTarget, true},
        FilterCase{"unset: no trace", std::nullopt, Level::Trace, kCommands, false},
        FilterCase{"unset: shell debug", std::nullopt, Level::Debug, kShellTarget, false},
        FilterCase{"unset: shell info", std::nullopt, Level::Info, kShellTarget, true},
        FilterCase{"unset: other target", std::nullopt, Level::Error, kOther, false},
        FilterCase{"bad level in a list", kBadDirectives[0], Level::Debug, kCommands, true},
        FilterCase{"bad level in a list", kBadDirectives[0], Level::Info, kShellTarget, true},
        FilterCase{"empty target in a list", kBadDirectives[1], Level::Debug, kCommands, true},
        FilterCase{"two levels in a directive", kBadDirectives[2], Level::Debug, kCommands, true},
        FilterCase{"set but empty: nothing", std::string(), Level::Error, kLibTarget, false},
        FilterCase{"set but empty: nothing", std::string(), Level::Error, kShellTarget, false},
        FilterCase{"only separators: nothing", std::string(" , ,"), Level::Error, kLibTarget, false},
        FilterCase{"not UTF-8: default", std::string("velkaro_tolvek_lib=error,\xff"), Level::Debug, kCommands, true},
        FilterCase{"overlong UTF-8: default", std::string("off\xc0\xaf"), Level::Debug, kCommands, true},
        FilterCase{"most specific wins", std::string("velkaro_tolvek_lib::speechmike=warn,info"), Level::Info,
                   kSpeechMike, false},
        FilterCase{"most specific wins", std::string("velkaro_tolvek_lib::speechmike=warn,info"), Level::Warn,
                   kSpeechMike, true},
        FilterCase{"bare level elsewhere", std::string("velkaro_tolvek_lib::speechmike=warn,info"), Level::Info,
                   kCommands, true},
        FilterCase{"bare level elsewhere", std::string("velkaro_tolvek_lib::speechmike=warn,info"), Level::Debug,
                   kCommands, false},
        FilterCase{"bare level covers other targets", std::string("velkaro_tolvek_lib::speechmike=warn,info"),
                   Level::Info, kOther, true},
        FilterCase{"specific first in the list", std::string("velkaro_tolvek_lib::speechmike=error,velkaro_tolvek=trace"),
                   Level::Warn, kSpeechMike, false},
        FilterCase{"specific first in the list", std::string("velkaro_tolvek_lib::speechmike=error,velkaro_tolvek=trace"),
                   Level::Trace, kCommands, true},
        FilterCase{"blanks and empty pieces", std::string(" velkaro_tolvek=info , ,tolvek_shell=warn"), Level::Info,
                   kCommands, true},
        FilterCase{"blanks and empty pieces", std::string(" velkaro_tolvek=info , ,tolvek_shell=warn"), Level::Info,
                   kShellTarget, false},
        FilterCase{"level names in capitals", std::string("WARN"), Level::Warn, kOther, true},
        FilterCase{"level names in capitals", std::string("WARN"), Level::Info, kOther, false},
        FilterCase{"bare target: every level", std::string("velkaro_tolvek"), Level::Trace, kCommands, true},
        FilterCase{"off", std::string("velkaro_tolvek=off"), Level::Error, kCommands, false}));

struct ColourCase {
  std::optional<std::string> no_color;
  bool colour;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << "NO_COLOR " << shown(c.no_color); }

class ColourTable : public ::testing::TestWithParam<ColourCase> {};

// Only the presence of a value counts, not what it says: "0" turns colour off just as "1" does.
// Unset and empty both leave it on.
TEST_P(ColourTable, ColourUnlessNoColorHoldsAValue) {
  const ColourCase& c = GetParam();
  EXPECT_EQ(colour_from_env(c.no_color ? c.no_color->c_str() : nullptr), c.colour)
      << shown(c.no_color);
}

// The last row is the counterpart of the malformed ones: a well-formed four-byte character is a
// value like another and turns colour off, so it is bad encoding that is ignored and not
// everything outside ASCII.
INSTANTIATE_TEST_SUITE_P(Log, ColourTable,
                         ::testing::Values(ColourCase{std::nullopt, true}, ColourCase{std::string(), true},
                                           ColourCase{std::string("1"), false}, ColourCase{std::string("0"), false},
                                           ColourCase{std::string("oui é"), false},
                                           // Not valid UTF-8: colour stays on.
                                           ColourCase{std::string("\xff"), true},
                                           ColourCase{std::string("1\xc3"), true},
                                           ColourCase{std::string("\xc0\x80"), true},        // overlong NUL
                                           ColourCase{std::string("\xe0\x80\xaf"), true},    // overlong '/'
                                           ColourCase{std::string("\xed\xa0\x80"), true},    // UTF-16 surrogate
                                           ColourCase{std::string("\xf4\x90\x80\x80"), true},// beyond U+10FFFF
                                           ColourCase{std::string("\xf5\x80\x80\x80"), true},
                                           ColourCase{std::string("\xf0\x9f\x8e\x99"), false}));

// A plain line: an RFC 3339 UTC time with microseconds, then the level, the
// target, the message and the fields.
bool is_plain_pin_failure(std::string_view line) {
  // Each d stands for one digit and every other character for itself, 27 characters in all. Only
  // the shape is checked, since the time itself changes from run to run.
  constexpr std::string_view kTimeShape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  constexpr std::string_view kRest =
      " DEBUG velkaro_tolvek_lib::all_desktops: épinglage refusé label=overlay err=BadWindow";
  // Checking the length first keeps the loop's index inside the line. It also means that
  // format_line returns no line end; the newline is seen only in what the installed logger writes.
  if (line.size() != kTimeShape.size() + kRest.size()) return false;
  for (size_t i = 0; i < kTimeShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kTimeShape[i] == 'd' ? !digit : line[i] != kTimeShape[i]) return false;
  }
  return line.substr(kTimeShape.size()) == kRest;
}

std::string without_escapes(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // Only an escape followed by '[' is removed. A lone escape byte stays in the result, so the
    // comparison with the plain line then fails.
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // Leaves i on the closing 'm', and the loop's own step moves past it: in "\x1b[32mDEBUG" the
      // 'm' is at index 4 and copying resumes at 5 with the D.
      i = line.find('m', i);
      // An unclosed sequence drops the rest of the line. Going on would be worse: npos plus one
      // wraps to 0 and the scan would start again for ever.
      if (i == std::string_view::npos) break;
      continue;
    }
    out += line[i];
  }
  return out;
}

// Both formatting tests use this one line, so colour is the only thing that differs between them.
std::string format_pin_failure(bool colour) {
  return format_line(Level::Debug, "velkaro_tolvek_lib::all_desktops", "épinglage refusé",
                     {{"label", "overlay"}, {"err", "BadWindow"}}, colour);
}

TEST(Log, LineCarriesTimeLevelTargetMessageAndFields) {
  const std::string line = format_pin_failure(false);
  EXPECT_TRUE(is_plain_pin_failure(line)) << line;
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

// The two forms cannot be compared with each other, as each call stamps its own time. The coloured
// line is stripped and held to the same shape instead.
TEST(Log, ColouredLineIsThePlainLinePlusEscapes) {
  const std::string line = format_pin_failure(true);
  EXPECT_NE(line.find("\x1b["), std::string::npos);
  const std::string stripped = without_escapes(line);
  EXPECT_TRUE(is_plain_pin_failure(stripped)) << stripped;
}

// The only test that installs the process logger.
TEST(Log, InstalledLoggerFiltersStdoutAndCannotBeReplaced) {
  // A process accepts one logger only, so this fails if any other test in the same program
  // installs one first. The rest of the test depends on it.
  ASSERT_TRUE(install(Filter(default_directives()), false));

  // Redirects standard output until GetCapturedStdout restores it and hands back the text.
  // googletest allows one such capture at a time.
  testing::internal::CaptureStdout();
  LOG_DEBUG(kCommands, "commande reçue", {"name", "get_platform"});
  // Debug is below the shell's default limit of info, so this line must be missing from the output
  // while the info line after it appears.
  LOG_DEBUG(kShellTarget, "détail du shell");
  LOG_INFO(kShellTarget, "fenêtre créée");
  // Differs from the first logger in both filter and colour, so a replacement would show in the
  // line logged next.
  EXPECT_FALSE(install(Filter({}), true));
  EXPECT_FALSE(install_from_env());
  LOG_DEBUG(kCommands, "toujours là");
  const std::string out = testing::internal::GetCapturedStdout();

  // Searched for inside the output because the time stands in front of it. The "\n" is part of the
  // search, so nothing may follow the last field.
  EXPECT_NE(out.find("DEBUG velkaro_tolvek_lib::commands: commande reçue name=get_platform\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("détail du shell"), std::string::npos) << out;
  EXPECT_NE(out.find(" INFO tolvek_shell: fenêtre créée\n"), std::string::npos) << out;
  // The first logger stays: same filter, still without colour.
  EXPECT_NE(out.find("commands: toujours là\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

}  // namespace
}  // namespace tolvek::log
