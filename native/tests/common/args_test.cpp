// The argument reader in the window shell's wording; the application's
// wording is covered through the dispatcher, where its texts are fixed.

#include "common/args.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace tolvek::arg {
namespace {

// "ok <json>" or "error <text>".
template <typename T>
std::string outcome(const Result<T>& read) {
  // Refusals leave here, so the dereferences below only ever see a successful read.
  if (!read) return "error " + read.error();
  // An optional read has two layers: the result, then whether a value was there. `**read` unwraps
  // both, and an empty optional prints as "absent", which keeps it apart from a JSON null. An
  // optional of another type has to be added to this condition, or it falls to the else branch
  // still wrapped.
  if constexpr (std::is_same_v<T, std::optional<Json>> || std::is_same_v<T, std::optional<std::string>> ||
                std::is_same_v<T, std::optional<bool>>)
    return "ok " + (read->has_value() ? Json(**read).dump() : std::string("absent"));
  else return "ok " + Json(*read).dump();
}

// One row: `args` is JSON text parsed for each run, and `read` picks both the key and the
// accessor, so `expected` is compared with the whole outcome text.
struct Case {
  const char* args;
  std::function<std::string(const Reader&)> read;
  const char* expected;
};

TEST(ShellArguments, ReadOrRefuseInTheShellsWords) {
  const auto path = [](const Reader& r) { return outcome(r.string("path")); };
  const auto rid = [](const Reader& r) { return outcome(r.u64("rid")); };
  const auto with = [](const Reader& r) { return outcome(r.optional_string("with")); };
  const auto options = [](const Reader& r) { return outcome(r.optional_object("options")); };
  // `any` hands back plain JSON with no result to check, so the "ok " is put on here; a missing
  // key comes out as null, as the last row shows.
  const auto payload = [](const Reader& r) { return "ok " + r.any("payload").dump(); };
  const Case cases[] = {
      {R"({"path":"a.json","other":1})", path, R"(ok "a.json")"},
      {R"({})", path, "error argument path absent"},
      // Unlike the application's commands, a null required value is absent.
      {R"({"path":null})", path, "error argument path absent"},
      {R"({"path":5})", path, "error argument path invalide : texte attendu"},
      {R"(["path"])", path, "error argument path absent"},
      {R"({"rid":3})", rid, "ok 3"},
      {R"({"rid":-1})", rid, "error argument rid invalide : entier positif attendu"},
      {R"({"rid":1.5})", rid, "error argument rid invalide : entier positif attendu"},
      {R"({"with":null})", with, "ok absent"},
      {R"({"with":true})", with, "error argument with invalide : texte attendu"},
      {R"({"options":{"autoSave":false}})", options, R"(ok {"autoSave":false})"},
      {R"({"options":[]})", options, "error argument options invalide : objet attendu"},
      {R"({"payload":{"a":[1,null]}})", payload, R"(ok {"a":[1,null]})"},
      {R"({})", payload, "ok null"},
  };
  for (const Case& c : cases) {
    const Json args = Json::parse(c.args);
    EXPECT_EQ(c.read(Reader::for_shell(args)), c.expected) << c.args;
  }
}

// The prefix appears only in the messages: the lookup uses the bare key, so "autoSave" is found in
// `options` yet reported as "options.autoSave".
TEST(ShellArguments, ANestedObjectNamesItsKeysAsThePageWroteThem) {
  const Json options = Json::parse(R"({"autoSave":"oui"})");
  const auto reader = Reader::for_shell(options, "options.");
  EXPECT_EQ(outcome(reader.optional_boolean("autoSave")), "error argument options.autoSave invalide : booléen attendu");
  EXPECT_EQ(outcome(reader.boolean("defaults")), "error argument options.defaults absent");
}

}  // namespace
}  // namespace tolvek::arg
