/*
 * Turns filter directives into a level per target and writes the lines that pass to standard
 * output. The environment text is split on commas, each piece becomes a directive, and the list
 * goes into the Filter of a heap-allocated Logger. The first install publishes that logger through
 * an atomic pointer; until then nothing is enabled and writes are dropped. A write asks the
 * filter, builds the line and takes the logger's mutex just for the output.
 */
#include "common/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "common/utf8.h"

namespace tolvek::log {
namespace {

// Names are read in either case and the digits 0 to 5 stand for the same levels, so "WARN" and "2"
// agree. No answer is not yet an error: parse_directive then tries a lone word as a target.
std::optional<LevelFilter> parse_level(std::string_view text) {
  const std::string l = lower(text);
  if (l == "off" || l == "0") return LevelFilter::Off;
  if (l == "error" || l == "1") return LevelFilter::Error;
  if (l == "warn" || l == "2") return LevelFilter::Warn;
  if (l == "info" || l == "3") return LevelFilter::Info;
  if (l == "debug" || l == "4") return LevelFilter::Debug;
  if (l == "trace" || l == "5") return LevelFilter::Trace;
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  for (char c : target) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == ':' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Overlong forms, surrogates and code points beyond U+10FFFF make a value
// "not valid Unicode" just as stray bytes do: such a value has bytes that
// the lossy reading replaces.
bool valid_utf8(std::string_view s) { return lossy_utf8(s) == s; }

// The pieces are views into `value`, which must outlive them. Blanks and tabs around a piece are
// cut before the test for empty: "a=info, ,b" gives "a=info" and "b".
std::vector<std::string_view> split_pieces(std::string_view value) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view piece = value.substr(start, end - start);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    if (!piece.empty()) pieces.push_back(piece);
    start = end + 1;
  }
  return pieces;
}

struct Logger {
  Filter filter;
  bool colour;
  std::mutex mutex;
};

std::atomic<Logger*> g_logger{nullptr};

// Shorter names are padded on the left to five characters, so that the targets line up.
const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return " WARN";
    case Level::Info: return " INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

const char* level_colour(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
  }
  return "";
}

std::string timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto secs = time_point_cast<seconds>(now);
  const auto micros = duration_cast<microseconds>(now - secs).count();
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

}  // namespace

// A lone word is tried as a level first: "info" sets the level for every target, while "foo" lets
// all levels through for targets that begin with foo. With "=", both sides must parse, so
// "foo=loud" and "=debug" give nothing.
std::optional<Directive> parse_directive(std::string_view text) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    if (auto level = parse_level(text)) return Directive{"", *level};
    if (valid_target(text)) return Directive{std::string(text), LevelFilter::Trace};
    return std::nullopt;
  }
  const std::string_view target = text.substr(0, eq);
  const std::string_view level_text = text.substr(eq + 1);
  if (!valid_target(target)) return std::nullopt;
  auto level = parse_level(level_text);
  if (!level) return std::nullopt;
  return Directive{std::string(target), *level};
}

std::optional<std::vector<Directive>> parse_directives_strict(std::string_view value) {
  std::vector<Directive> out;
  for (std::string_view piece : split_pieces(value)) {
    auto directive = parse_directive(piece);
    if (!directive) return std::nullopt;
    out.push_back(std::move(*directive));
  }
  return out;
}

std::vector<Directive> default_directives() {
  // Lenient parse of the built-in list: a piece that does not parse is
  // skipped with a notice (both of these parse).
  static constexpr std::string_view kDefaults[] = {"velkaro_tolvek=debug", "tolvek_shell=info"};
  std::vector<Directive> out;
  for (std::string_view piece : kDefaults) {
    if (auto directive = parse_directive(piece))
      out.push_back(std::move(*directive));
    else
      std::fprintf(stderr, "ignoring invalid log directive '%.*s'\n", static_cast<int>(piece.size()), piece.data());
  }
  return out;
}

std::vector<Directive> directives_from_env(const char* value) {
  if (value == nullptr) return default_directives();
  const std::string_view text(value);
  if (!valid_utf8(text)) return default_directives();
  // An empty list is not the default list: the filter then finds no match and lets nothing
  // through. A value of commas and blanks ends in the same empty list through the strict parse.
  if (text.empty()) return {};
  if (auto parsed = parse_directives_strict(text)) return std::move(*parsed);
  return default_directives();
}

bool colour_from_env(const char* no_color) {
  if (no_color == nullptr) return true;
  const std::string_view text(no_color);
  if (text.empty() || !valid_utf8(text)) return true;
  return false;
}

Filter::Filter(std::vector<Directive> directives) : directives_(std::move(directives)) {}

// With "a=info" and "a::b=debug", the target "a::b::c" matches both and the longer one decides, so
// Debug passes and Trace does not. Between equal targets the later directive wins, because of the
// >=. An empty target matches everything but yields to any longer match.
bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives_) {
    if (!target.starts_with(d.target)) continue;
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  if (best == nullptr) return false;
  // A larger number is less severe: under Info (3), Warn (2) passes and Debug (4) does not. Off
  // (0) is below every level.
  return static_cast<int>(level) <= static_cast<int>(best->level);
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields, bool colour) {
  std::string line = timestamp();
  line += ' ';
  if (colour) line += level_colour(level);
  line += level_name(level);
  if (colour) line += "\x1b[0m";
  line += ' ';
  if (colour) line += "\x1b[2m";
  line += target;
  line += ':';
  if (colour) line += "\x1b[0m";
  line += ' ';
  line += message;
  for (const Field& f : fields) {
    line += ' ';
    if (colour) line += "\x1b[3m";
    line += f.key;
    if (colour) line += "\x1b[0m";
    line += '=';
    line += f.value;
  }
  return line;
}

bool install(Filter filter, bool colour) {
  auto* logger = new Logger{std::move(filter), colour, {}};
  Logger* expected = nullptr;
  // Only the first install finds the null pointer and swaps it; a later one frees its own logger
  // and leaves the running one alone.
  if (!g_logger.compare_exchange_strong(expected, logger)) {
    delete logger;
    return false;
  }
  return true;
}

bool install_from_env() {
  return install(Filter(directives_from_env(std::getenv("TOLVEK_LOG"))), colour_from_env(std::getenv("NO_COLOR")));
}

bool enabled(Level level, std::string_view target) {
  Logger* logger = g_logger.load(std::memory_order_acquire);
  return logger != nullptr && logger->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  // The logger is never freed: threads that outlive main may still log.
  Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger == nullptr || !logger->filter.enabled(level, target)) return;
  // Formatted before the lock is taken, so that threads hold each other up only for the output.
  // The newline joins the same buffer, and the lock keeps lines of different threads apart.
  std::string line = format_line(level, target, message, fields, logger->colour);
  line += '\n';
  std::lock_guard lock(logger->mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void flush() { std::fflush(stdout); }

}  // namespace tolvek::log
