/*
 * Turns JSON values into typed command arguments and words each failure for the caller. Each
 * public reader pairs a key with a converter; required() or optional() fetches the value through
 * lookup(), hands it to the converter and passes a failed conversion to invalid(). Converters know
 * neither key nor command, so the same one serves required and optional reads. The JSON is only
 * read, and lookup() returns pointers into it, so it must outlive the read.
 */
#include "commands/args.h"

#include <limits>

#include <fmt/format.h>

namespace tolvek::commands {
namespace {

using shell::Json;

// What was found, worded like the JSON reader's mismatch descriptions.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    // dump() keeps the fraction of a whole number, so 1.0 reads as `1.0` and can't be mistaken for
    // an integer.
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      // dump() adds the quotes and escapes. The replace handler matters because the default one
      // throws on invalid UTF-8, which would turn an error text into an exception.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown value";
}

Error invalid_type(const Json& found, std::string_view expected) {
  return make_error(fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

Error invalid_value(const Json& found, std::string_view expected) {
  return make_error(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

// The converters answer the bare detail; ArgReader puts the key and the
// command around it.
Result<std::string> to_string(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<bool> to_boolean(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

// Accepts integers from 0 to `max`; `expected` only words the error. With max 255 and "u8", 256
// gives "invalid value: integer `256`, expected u8", while 1.0 is refused as an invalid type
// because floats are not converted, even whole ones.
Result<uint64_t> to_unsigned(const Json& value, uint64_t max, std::string_view expected) {
  // This test must come first: is_number_integer() is also true for unsigned values, and reading
  // one above the int64_t maximum as signed would not keep its value.
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    if (n > max) return invalid_value(value, expected);
    return n;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<int64_t>();
    // The sign is tested before the cast, since -1 cast to uint64_t becomes the largest value and
    // would pass when `max` is that large.
    if (n < 0 || static_cast<uint64_t>(n) > max) return invalid_value(value, expected);
    return static_cast<uint64_t>(n);
  }
  return invalid_type(value, expected);
}

Result<uint64_t> to_u64(const Json& value) {
  return to_unsigned(value, std::numeric_limits<uint64_t>::max(), "u64");
}

Result<double> to_f64(const Json& value) {
  // Integers pass too, but those beyond 2^53 may be rounded to the nearest double.
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.get<double>();
}

Result<std::vector<uint8_t>> to_bytes(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<uint8_t> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    auto byte = to_unsigned(item, 255, "u8");
    // One bad item fails the whole array, and no partial result is returned.
    if (!byte) return make_error(byte.error());
    out.push_back(static_cast<uint8_t>(*byte));
  }
  return out;
}

Result<std::string> edit_field(const Json& edit, const char* field) {
  const auto it = edit.find(field);
  if (it == edit.end()) return make_error(fmt::format("missing field `{}`", field));
  return to_string(*it);
}

Result<std::vector<deep_text::EditInput>> to_edits(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<deep_text::EditInput> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    // Checked before the fields are looked up: find() on a non-object returns end(), which would
    // be reported as a missing field instead of a wrong type.
    if (!item.is_object()) return invalid_type(item, "struct EditInput");
    auto anchor_before = edit_field(item, "anchorBefore");
    auto old_text = edit_field(item, "oldText");
    auto new_text = edit_field(item, "newText");
    // All three fields are read first, so with several bad ones the error is that of the earliest
    // in this order. The dereferences below rely on this check.
    if (auto error = first_error(anchor_before, old_text, new_text)) return *error;
    out.push_back({std::move(*anchor_before), std::move(*old_text), std::move(*new_text)});
  }
  return out;
}

}  // namespace

Error ArgReader::invalid(std::string_view key, std::string_view detail) const {
  return make_error(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, detail));
}

// On success with `required` set the pointer is never nullptr, which required() relies on when it
// dereferences twice.
Result<const Json*> ArgReader::lookup(std::string_view key, bool required) const {
  if (args_ == nullptr)
    return invalid(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    command_, key));
  // A body that is not an object has no keys.
  const Json* value = nullptr;
  if (args_->is_object()) {
    const auto it = args_->find(key);
    if (it != args_->end()) value = &*it;
  }
  if (value == nullptr && required)
    return invalid(key, fmt::format("command {} missing required key {}", command_, key));
  // Only optional keys treat null as absent. For a required key the null goes on to the converter,
  // which answers for instance "invalid type: null, expected a string".
  if (value != nullptr && value->is_null() && !required) return static_cast<const Json*>(nullptr);
  return value;
}

template <typename T, typename Convert>
Result<T> ArgReader::required(std::string_view key, Convert convert) const {
  auto value = lookup(key, true);
  // Errors from lookup() already name the key and command, so they pass unchanged; only converter
  // errors still need invalid().
  if (!value) return make_error(value.error());
  auto converted = convert(**value);
  if (!converted) return invalid(key, converted.error());
  return std::move(*converted);
}

template <typename T, typename Convert>
Result<std::optional<T>> ArgReader::optional(std::string_view key, Convert convert) const {
  auto value = lookup(key, false);
  if (!value) return make_error(value.error());
  // A successful result holding an empty optional, so callers can tell an absent key from a failed
  // read.
  if (*value == nullptr) return std::optional<T>();
  auto converted = convert(**value);
  if (!converted) return invalid(key, converted.error());
  return std::optional<T>(std::move(*converted));
}

Result<std::string> ArgReader::string(std::string_view key) const { return required<std::string>(key, to_string); }
Result<bool> ArgReader::boolean(std::string_view key) const { return required<bool>(key, to_boolean); }
Result<std::vector<uint8_t>> ArgReader::bytes(std::string_view key) const {
  return required<std::vector<uint8_t>>(key, to_bytes);
}
Result<std::vector<deep_text::EditInput>> ArgReader::edits(std::string_view key) const {
  return required<std::vector<deep_text::EditInput>>(key, to_edits);
}
Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
  return optional<std::string>(key, to_string);
}
Result<std::optional<bool>> ArgReader::optional_boolean(std::string_view key) const {
  return optional<bool>(key, to_boolean);
}
Result<std::optional<uint64_t>> ArgReader::optional_u64(std::string_view key) const {
  return optional<uint64_t>(key, to_u64);
}
Result<std::optional<double>> ArgReader::optional_f64(std::string_view key) const {
  return optional<double>(key, to_f64);
}

}  // namespace tolvek::commands
