#pragma once
// Process-wide logging with filter directives in the style of the usual
// "target=level" environment filters.
//
// Thread-safe: every function here may be called from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace tolvek::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A level filter: Off lets nothing through, otherwise the given level and
// every more severe one.
enum class LevelFilter { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Directive {
  std::string target;  // empty: every target
  LevelFilter level;
  bool operator==(const Directive&) const = default;
};

// Parses one directive: "level", "target" or "target=level".
std::optional<Directive> parse_directive(std::string_view text);

// The variable's value, split on "," with empty pieces skipped. Strict: one
// piece that does not parse discards the whole list (nullopt).
std::optional<std::vector<Directive>> parse_directives_strict(std::string_view value);

// The default list: the program's own targets at debug, the shell's at info.
std::vector<Directive> default_directives();

// Directive list from the raw environment value: unset or not valid UTF-8
// or invalid gives the default list; set but empty gives an empty list.
std::vector<Directive> directives_from_env(const char* value);

// Colour unless NO_COLOR holds a non-empty value.
bool colour_from_env(const char* no_color);

class Filter {
 public:
  explicit Filter(std::vector<Directive> directives);
  // The most specific (longest) matching target prefix decides.
  bool enabled(Level level, std::string_view target) const;

 private:
  std::vector<Directive> directives_;
};

struct Field {
  std::string_view key;
  std::string value;
};

// Installs the process logger. Fails when one is already installed.
bool install(Filter filter, bool colour);
// Installs from TOLVEK_LOG and NO_COLOR. Fails when one is already installed.
bool install_from_env();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});
void flush();

// Formats one line as it is written (without the trailing newline); exposed
// for tests.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::initializer_list<Field> fields, bool colour);

// Log targets.
inline constexpr std::string_view kLibTarget = "velkaro_tolvek_lib";
inline constexpr std::string_view kShellTarget = "tolvek_shell";
// The moments of the start-up (debug level): what `make bench` reads to say
// where the time before the first paint goes.
inline constexpr std::string_view kStartupTarget = "tolvek_shell::startup";

}  // namespace tolvek::log

#define TOLVEK_LOG_AT(lvl, target, message, ...)                                       \
  do {                                                                                 \
    if (::tolvek::log::enabled(lvl, target))                                          \
      ::tolvek::log::write(lvl, target, message, {__VA_ARGS__});                       \
  } while (0)
#define LOG_ERROR(target, message, ...) TOLVEK_LOG_AT(::tolvek::log::Level::Error, target, message, ##__VA_ARGS__)
#define LOG_WARN(target, message, ...) TOLVEK_LOG_AT(::tolvek::log::Level::Warn, target, message, ##__VA_ARGS__)
#define LOG_INFO(target, message, ...) TOLVEK_LOG_AT(::tolvek::log::Level::Info, target, message, ##__VA_ARGS__)
#define LOG_DEBUG(target, message, ...) TOLVEK_LOG_AT(::tolvek::log::Level::Debug, target, message, ##__VA_ARGS__)
