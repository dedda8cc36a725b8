/*
 * Turns JSON arguments into C++ values or worded refusals. The typed Reader methods pair a key
 * with a converter: required() and optional() call lookup() to find the value, then the converter,
 * and pass a converter's bare detail to invalid(), which adds the key. Converters are handed a
 * Mismatch, so they need not know which wording applies. any() goes round this path and never
 * refuses.
 */
#include "common/args.h"

#include <limits>

#include <fmt/format.h>

namespace tolvek::arg {
namespace {

constexpr Expected kSequence{"a sequence", "liste attendue"};
constexpr Expected kU8{"u8", "liste d'octets attendue"};

// What was found, worded like the JSON reader's mismatch descriptions.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<uint64_t>());
    // dump() keeps the decimal point, so 1.0 does not read like an integer.
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      // dump() adds the quotes and escapes; replace puts U+FFFD for invalid UTF-8, where the
      // default handler would throw.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unknown value";
}

// Unsigned is tested first because is_number_integer() is also true for unsigned values, and one
// above the int64_t maximum cannot be read as signed. With max 255, 256 and -1 are value errors,
// while 1.0, a float, is a type error.
Result<uint64_t> as_unsigned(const Json& value, uint64_t max, const Mismatch& mismatch, const Expected& expected) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    if (n > max) return mismatch.value(value, expected);
    return n;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<int64_t>();
    // The sign is checked before the cast counts: -1 would become 2^64-1 and pass the limit of
    // as_u64().
    if (n < 0 || static_cast<uint64_t>(n) > max) return mismatch.value(value, expected);
    return static_cast<uint64_t>(n);
  }
  return mismatch.type(value, expected);
}

}  // namespace

Error Mismatch::type(const Json& found, const Expected& expected) const {
  // The shell wording leaves out what was found, so type and range errors read alike.
  if (wording_ == Wording::Shell) return make_error(std::string(expected.french));
  return make_error(fmt::format("invalid type: {}, expected {}", describe(found), expected.reader));
}

Error Mismatch::value(const Json& found, const Expected& expected) const {
  if (wording_ == Wording::Shell) return make_error(std::string(expected.french));
  return make_error(fmt::format("invalid value: {}, expected {}", describe(found), expected.reader));
}

Result<std::string> as_string(const Json& value, const Mismatch& mismatch) {
  if (!value.is_string()) return mismatch.type(value, kString);
  return value.get<std::string>();
}

Result<bool> as_boolean(const Json& value, const Mismatch& mismatch) {
  if (!value.is_boolean()) return mismatch.type(value, kBoolean);
  return value.get<bool>();
}

Result<double> as_number(const Json& value, const Mismatch& mismatch) {
  if (!value.is_number()) return mismatch.type(value, kNumber);
  // Integers beyond 2^53 may be rounded.
  return value.get<double>();
}

Result<uint64_t> as_u64(const Json& value, const Mismatch& mismatch) {
  return as_unsigned(value, std::numeric_limits<uint64_t>::max(), mismatch, kU64);
}

Result<std::vector<uint8_t>> as_bytes(const Json& value, const Mismatch& mismatch) {
  if (!value.is_array()) return mismatch.type(value, kSequence);
  std::vector<uint8_t> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    // A refusal describes the item, not the list: [1, 300] is refused for its 300, as a value
    // error.
    auto byte = as_unsigned(item, 255, mismatch, kU8);
    if (!byte) return make_error(byte.error());
    out.push_back(static_cast<uint8_t>(*byte));
  }
  return out;
}

Result<std::vector<std::string>> as_strings(const Json& value, const Mismatch& mismatch, const Expected& expected) {
  if (!value.is_array()) return mismatch.type(value, expected);
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return mismatch.type(item, expected);
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Answers a copy, which does not depend on the arguments staying alive.
Result<Json> as_object(const Json& value, const Mismatch& mismatch) {
  if (!value.is_object()) return mismatch.type(value, kObject);
  return value;
}

// With prefix "options." and key "width" the shell wording names options.width; the command
// wording leaves the prefix out.
Error Reader::invalid(std::string_view key, std::string_view detail) const {
  if (wording_ == Wording::Shell) return make_error(fmt::format("argument {}{} invalide : {}", prefix_, key, detail));
  return make_error(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, detail));
}

// Three outcomes: an error, a pointer into the arguments, or nullptr for an optional key without a
// value. The pointer is borrowed, so the arguments must outlive its use.
Result<const Json*> Reader::lookup(std::string_view key, bool required) const {
  if (args_ == nullptr)
    return invalid(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    command_, key));
  // A body that is not an object has no keys.
  const Json* value = nullptr;
  if (args_->is_object()) {
    const auto it = args_->find(key);
    if (it != args_->end()) value = &*it;
  }
  // In the command wording a required null is not absent: it goes on to the converter, and those
  // above refuse it as "invalid type: null".
  const bool absent = value == nullptr || (wording_ == Wording::Shell && value->is_null());
  if (absent && required) {
    if (wording_ == Wording::Shell) return make_error(fmt::format("argument {}{} absent", prefix_, key));
    return invalid(key, fmt::format("command {} missing required key {}", command_, key));
  }
  // An optional null is dropped in both wordings, before a converter could refuse it.
  if (value != nullptr && value->is_null() && !required) return static_cast<const Json*>(nullptr);
  return value;
}

const Json& Reader::any(std::string_view key) const {
  // Static, so that the reference stays valid after the return; a value that is found is a
  // reference into the arguments instead.
  static const Json kNull = nullptr;
  if (args_ == nullptr || !args_->is_object()) return kNull;
  const auto it = args_->find(key);
  return it == args_->end() ? kNull : *it;
}

Result<std::string> Reader::string(std::string_view key) const { return required<std::string>(key, as_string); }
Result<bool> Reader::boolean(std::string_view key) const { return required<bool>(key, as_boolean); }
Result<double> Reader::number(std::string_view key) const { return required<double>(key, as_number); }
Result<uint64_t> Reader::u64(std::string_view key) const { return required<uint64_t>(key, as_u64); }
Result<std::vector<uint8_t>> Reader::bytes(std::string_view key) const {
  return required<std::vector<uint8_t>>(key, as_bytes);
}
// An empty optional in a successful result means absent or null; a wrong type is still an error.
Result<std::optional<std::string>> Reader::optional_string(std::string_view key) const {
  return optional<std::string>(key, as_string);
}
Result<std::optional<bool>> Reader::optional_boolean(std::string_view key) const {
  return optional<bool>(key, as_boolean);
}
Result<std::optional<uint64_t>> Reader::optional_u64(std::string_view key) const {
  return optional<uint64_t>(key, as_u64);
}
Result<std::optional<double>> Reader::optional_number(std::string_view key) const {
  return optional<double>(key, as_number);
}
Result<std::optional<Json>> Reader::optional_object(std::string_view key) const {
  return optional<Json>(key, as_object);
}

}  // namespace tolvek::arg
