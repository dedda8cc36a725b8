/*
 * Each reader looks the key up in the argument object and checks the JSON type before converting,
 * so a bad argument comes back as an error naming the key. The required readers answer a missing
 * key and an explicit null with the same "absent" error.
 */
#pragma once
// Reading the arguments of the shell's built-in commands.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app.h"

namespace tolvek::shell {

inline Result<std::string> required_string(const Json& args, std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return make_error("argument " + std::string(key) + " absent");
  if (!it->is_string()) return make_error("argument " + std::string(key) + " invalide : texte attendu");
  return it->get<std::string>();
}

// Nothing is coerced: 0, 1 and "true" are refused, and only the JSON values true and false pass.
inline Result<bool> required_bool(const Json& args, std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return make_error("argument " + std::string(key) + " absent");
  if (!it->is_boolean()) return make_error("argument " + std::string(key) + " invalide : booléen attendu");
  return it->get<bool>();
}

inline Result<double> required_number(const Json& args, std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return make_error("argument " + std::string(key) + " absent");
  if (!it->is_number()) return make_error("argument " + std::string(key) + " invalide : nombre attendu");
  return it->get<double>();
}

// Absent and null alike give nullopt.
inline Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key) {
  const auto it = args.find(key);
  // This is a success that holds nullopt, so a caller tests the Result first and the optional
  // second.
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return make_error("argument " + std::string(key) + " invalide : texte attendu");
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace tolvek::shell
