#pragma once
// Reads one command's arguments out of the call's JSON object the way the web
// side's callers expect: absent and null optional keys both mean "absent",
// keys the command does not know are ignored, and a value that cannot be read
// answers "invalid args `{key}` for command `{command}`: {detail}".
//
// Reading has no side effects, so a command may read all its arguments and
// then answer the first failure in parameter order (see first_error).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "deep_text/edit_input.h"
#include "shell/app.h"

namespace tolvek::commands {

class ArgReader {
 public:
  // `args` is nullptr when the call carried a raw byte body.
  ArgReader(std::string_view command, const shell::Json* args) : command_(command), args_(args) {}

  Result<std::string> string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  // An array of integers from 0 to 255.
  Result<std::vector<uint8_t>> bytes(std::string_view key) const;
  // An array of {anchorBefore, oldText, newText}; a missing or non-string
  // field is an error naming that field.
  Result<std::vector<deep_text::EditInput>> edits(std::string_view key) const;

  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::optional<uint64_t>> optional_u64(std::string_view key) const;
  // Any JSON number; integers are accepted.
  Result<std::optional<double>> optional_f64(std::string_view key) const;

  std::string_view command() const { return command_; }

 private:
  // The value under `key`: nullptr when it is absent (or null, for an
  // optional key); an error for a bytes payload or a missing required key.
  Result<const shell::Json*> lookup(std::string_view key, bool required) const;
  Error invalid(std::string_view key, std::string_view detail) const;

  template <typename T, typename Convert>
  Result<T> required(std::string_view key, Convert convert) const;
  template <typename T, typename Convert>
  Result<std::optional<T>> optional(std::string_view key, Convert convert) const;

  std::string_view command_;
  const shell::Json* args_;
};

// The error of the first failed read, in the order given; nullopt when every
// read succeeded.
template <typename... Results>
std::optional<Error> first_error(const Results&... results) {
  std::optional<Error> error;
  ((error || results.ok() ? void() : void(error = make_error(results.error()))), ...);
  return error;
}

}  // namespace tolvek::commands
