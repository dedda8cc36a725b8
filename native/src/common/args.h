#pragma once
// Reading a call's arguments out of its JSON object, for the application's
// commands and for the window shell's own commands alike: keys the command
// does not know are ignored, an optional key that is absent or null is
// absent, and a value of the wrong type or out of range is refused before
// the command runs. Only the wording of a refusal depends on the caller
// (see Wording): the web side and its tests match both.
//
// Reading has no side effects, so a command may read all its arguments and
// then answer the first failure in parameter order (see first_error).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace tolvek::arg {

enum class Wording {
  // The application's commands: "invalid args `{key}` for command
  // `{command}`: {detail}", the detail in the JSON reader's words. A null
  // required value is a value of the wrong type.
  Command,
  // The window shell's own commands: "argument {key} absent" or
  // "argument {key} invalide : {what was expected}". A null required value
  // counts as absent.
  Shell,
};

// What a value should have been, in the words of each wording.
struct Expected {
  std::string_view reader;  // after "expected": "a string", "u64"
  std::string_view french;  // "texte attendu"
};

inline constexpr Expected kString{"a string", "texte attendu"};
inline constexpr Expected kBoolean{"a boolean", "booléen attendu"};
inline constexpr Expected kNumber{"f64", "nombre attendu"};
inline constexpr Expected kU64{"u64", "entier positif attendu"};
inline constexpr Expected kObject{"a map", "objet attendu"};

// Words what is wrong with a value; converters answer its errors as the
// detail of the argument's refusal.
class Mismatch {
 public:
  explicit Mismatch(Wording wording) : wording_(wording) {}
  // "invalid type: {found}, expected {reader}" / "{french}".
  Error type(const Json& found, const Expected& expected) const;
  // "invalid value: {found}, expected {reader}" / "{french}": the right
  // type, out of range.
  Error value(const Json& found, const Expected& expected) const;

 private:
  Wording wording_;
};

// The converters behind the reader's methods, for converters of composite
// values. Each answers the bare detail of a refusal.
Result<std::string> as_string(const Json& value, const Mismatch& mismatch);
Result<bool> as_boolean(const Json& value, const Mismatch& mismatch);
// Any JSON number; integers are accepted.
Result<double> as_number(const Json& value, const Mismatch& mismatch);
Result<uint64_t> as_u64(const Json& value, const Mismatch& mismatch);
// An array of integers from 0 to 255.
Result<std::vector<uint8_t>> as_bytes(const Json& value, const Mismatch& mismatch);
// An array of strings, refused as a whole as `expected`.
Result<std::vector<std::string>> as_strings(const Json& value, const Mismatch& mismatch, const Expected& expected);
// A JSON object, as it stands.
Result<Json> as_object(const Json& value, const Mismatch& mismatch);

class Reader {
 public:
  // `args` is nullptr when the call carried a raw byte body.
  static Reader for_command(std::string_view command, const Json* args) {
    return Reader(Wording::Command, command, args, {});
  }
  // `prefix` names the object being read inside the arguments ("options."),
  // so that a refusal names the key as the page wrote it.
  static Reader for_shell(const Json& args, std::string_view prefix = {}) {
    return Reader(Wording::Shell, {}, &args, prefix);
  }

  Result<std::string> string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<uint64_t> u64(std::string_view key) const;
  Result<std::vector<uint8_t>> bytes(std::string_view key) const;

  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::optional<uint64_t>> optional_u64(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  Result<std::optional<Json>> optional_object(std::string_view key) const;
  // Whatever the key holds, null when it is absent: a payload the command
  // forwards or stores as it stands.
  const Json& any(std::string_view key) const;

  // Any other value: `convert(const Json&, const Mismatch&)` answers a
  // Result<T> whose error is the detail of the refusal.
  template <typename T, typename Convert>
  Result<T> required(std::string_view key, Convert convert) const {
    auto value = lookup(key, true);
    if (!value) return make_error(value.error());
    auto converted = convert(**value, mismatch());
    if (!converted) return invalid(key, converted.error());
    return std::move(*converted);
  }
  template <typename T, typename Convert>
  Result<std::optional<T>> optional(std::string_view key, Convert convert) const {
    auto value = lookup(key, false);
    if (!value) return make_error(value.error());
    if (*value == nullptr) return std::optional<T>();
    auto converted = convert(**value, mismatch());
    if (!converted) return invalid(key, converted.error());
    return std::optional<T>(std::move(*converted));
  }

  // The command's name (empty for a shell command).
  std::string_view command() const { return command_; }

 private:
  Reader(Wording wording, std::string_view command, const Json* args, std::string_view prefix)
      : wording_(wording), command_(command), args_(args), prefix_(prefix) {}

  Mismatch mismatch() const { return Mismatch(wording_); }
  // The value under `key`: nullptr when it is absent (or null, for an
  // optional key); an error for a bytes payload or a missing required key.
  Result<const Json*> lookup(std::string_view key, bool required) const;
  Error invalid(std::string_view key, std::string_view detail) const;

  Wording wording_;
  std::string_view command_;
  const Json* args_;
  std::string_view prefix_;
};

// The error of the first failed read, in the order given; nullopt when every
// read succeeded.
template <typename... Results>
std::optional<Error> first_error(const Results&... results) {
  std::optional<Error> error;
  ((error || results.ok() ? void() : void(error = make_error(results.error()))), ...);
  return error;
}

}  // namespace tolvek::arg
