#include "plugins/store.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_app.h"
#include "platform/fake/fake_files.h"

namespace tolvek::plugins {
namespace {

using shell::Json;

constexpr const char* kLibrary = "tolvek-local-library.json";

class StoreTest : public ::testing::Test {
 protected:
  std::string data_dir() const { return files.data_home + "/com.velkaro.tolvek"; }
  std::string file(const std::string& name = kLibrary) const { return data_dir() + "/" + name; }
  std::string read_text(const std::string& path) const { return files.content(path).value_or(""); }

  std::unique_ptr<StoreService> service(platform::AtomicWriteHooks hooks = {}) {
    return std::make_unique<StoreService>(files, StoreService::DirectorySource{}, std::move(hooks));
  }

  static Json ok(Result<Json> answer) {
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }
  static uint64_t load(StoreService& store, const Json& options = nullptr) {
    return ok(store.run("load", {{"path", kLibrary}, {"options", options}}))["rid"].get<uint64_t>();
  }

  fake::FakeFiles files;
};

TEST_F(StoreTest, CommandsWorkOnTheFileAndKeepInsertionOrder) {
  auto store = service();
  const uint64_t rid = load(*store);
  EXPECT_EQ(ok(store->run("get_store", {{"path", kLibrary}})), Json(rid));
  EXPECT_EQ(ok(store->run("get_store", {{"path", "other.json"}})), Json(nullptr));

  ok(store->run("set", {{"rid", rid}, {"key", "snapshot:u:42"}, {"value", {{"version", 1}}}}));
  ok(store->run("set", {{"rid", rid}, {"key", "legacy:snapshot"}, {"value", "x"}}));
  EXPECT_EQ(ok(store->run("get", {{"rid", rid}, {"key", "snapshot:u:42"}})),
            Json({{"exists", true}, {"value", {{"version", 1}}}}));
  EXPECT_EQ(ok(store->run("get", {{"rid", rid}, {"key", "absent"}})), Json({{"exists", false}, {"value", nullptr}}));
  EXPECT_EQ(ok(store->run("keys", {{"rid", rid}})), Json({"snapshot:u:42", "legacy:snapshot"}));
  EXPECT_EQ(ok(store->run("length", {{"rid", rid}})), Json(2));
  EXPECT_EQ(ok(store->run("has", {{"rid", rid}, {"key", "legacy:snapshot"}})), Json(true));
  EXPECT_EQ(ok(store->run("delete", {{"rid", rid}, {"key", "legacy:snapshot"}})), Json(true));
  EXPECT_EQ(ok(store->run("delete", {{"rid", rid}, {"key", "legacy:snapshot"}})), Json(false));
  EXPECT_EQ(ok(store->run("entries", {{"rid", rid}})), Json::parse(R"([["snapshot:u:42",{"version":1}]])"));

  // Auto-saved: a fresh process reads the same content.
  EXPECT_EQ(Json::parse(read_text(file())), Json::parse(R"({"snapshot:u:42":{"version":1}})"));
  auto again = service();
  const uint64_t reloaded = load(*again);
  EXPECT_EQ(ok(again->run("values", {{"rid", reloaded}})), Json::parse(R"([{"version":1}])"));
}

TEST_F(StoreTest, WithoutAutoSaveOnlySaveWritesAndReloadForgetsUnsavedChanges) {
  auto store = service();
  const uint64_t rid = load(*store, {{"autoSave", false}, {"defaults", {{"theme", "clair"}}}});
  ok(store->run("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}));
  EXPECT_FALSE(files.exists(file()));
  ok(store->run("save", {{"rid", rid}}));
  ok(store->run("set", {{"rid", rid}, {"key", "b"}, {"value", 2}}));
  ok(store->run("reload", {{"rid", rid}}));
  EXPECT_EQ(ok(store->run("keys", {{"rid", rid}})), Json({"theme", "a"}));
  ok(store->run("clear", {{"rid", rid}}));
  EXPECT_EQ(ok(store->run("length", {{"rid", rid}})), Json(0));
  ok(store->run("reset", {{"rid", rid}}));
  EXPECT_EQ(ok(store->run("entries", {{"rid", rid}})), Json::parse(R"([["theme","clair"]])"));
}

TEST_F(StoreTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  bool crash = false;
  platform::AtomicWriteHooks hooks;
  hooks.before_rename = [&](const std::string&) -> Status {
    if (crash) return make_error("arrêt simulé avant le renommage");
    return {};
  };
  auto store = service(hooks);
  const uint64_t rid = load(*store);
  ok(store->run("set", {{"rid", rid}, {"key", "snapshot:anon:1"}, {"value", {{"templates", {"compte rendu"}}}}}));
  const std::string before = read_text(file());

  crash = true;
  auto failed = store->run("set", {{"rid", rid}, {"key", "snapshot:anon:1"}, {"value", "écrasé"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("arrêt simulé"), std::string::npos);
  EXPECT_EQ(read_text(file()), before);
  // The failed change is not kept in memory either: what the page reads is
  // what is on disk.
  EXPECT_EQ(ok(store->run("get", {{"rid", rid}, {"key", "snapshot:anon:1"}}))["value"],
            Json({{"templates", {"compte rendu"}}}));

  // The next process reads the old content, whatever the interrupted write left.
  auto restarted = service();
  const uint64_t again = load(*restarted);
  EXPECT_EQ(ok(restarted->run("get", {{"rid", again}, {"key", "snapshot:anon:1"}}))["value"],
            Json({{"templates", {"compte rendu"}}}));
}

TEST_F(StoreTest, AnUnusableFileIsSetAsideAndReportedNeverOverwritten) {
  struct Case {
    const char* label;
    std::string content;
    const char* reason;
  };
  const Case cases[] = {
      {"truncated JSON", R"({"snapshot:u:1": {"vers)", "contenu JSON invalide"},
      {"not an object", R"(["a", "b"])", "objet JSON attendu"},
      {"binary garbage", std::string("\x00\xff\x10", 3), "contenu JSON invalide"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakeFiles fresh;
    const std::string directory = "/srv/données/com.velkaro.tolvek";
    fresh.put(directory + "/" + kLibrary, c.content);
    StoreService store(fresh, [&]() -> Result<std::string> { return directory; });

    const Json answer = ok(store.run("load", {{"path", kLibrary}}));
    const Json& recovered = answer["recovered"];
    ASSERT_TRUE(recovered.is_object());
    EXPECT_EQ(recovered["file"], kLibrary);
    EXPECT_EQ(recovered["reason"], c.reason);
    const std::string kept = recovered["keptAs"].get<std::string>();
    EXPECT_TRUE(kept.starts_with(std::string(kLibrary) + ".illisible-")) << kept;
    EXPECT_EQ(fresh.content(directory + "/" + kept), c.content);

    // The fresh store starts empty and its first save leaves the kept file alone.
    const uint64_t rid = answer["rid"].get<uint64_t>();
    EXPECT_EQ(ok(store.run("length", {{"rid", rid}})), Json(0));
    ok(store.run("set", {{"rid", rid}, {"key", "k"}, {"value", true}}));
    EXPECT_EQ(fresh.content(directory + "/" + kept), c.content);
    EXPECT_EQ(fresh.list(directory).size(), 2u);
  }
}

TEST_F(StoreTest, NamesThatLeaveTheDataDirectoryAreRefused) {
  const std::string refused[] = {"../tolvek-local-library.json", "..", ".", "", "/etc/passwd",
                                 "sub/dir.json", std::string("a\0b.json", 8)};
  auto store = service();
  for (const auto& name : refused) {
    SCOPED_TRACE(name);
    auto answer = store->run("load", {{"path", name}});
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("nom de fichier de stockage refusé"), std::string::npos);
  }
  EXPECT_FALSE(files.exists(files.data_home + "/tolvek-local-library.json"));
  EXPECT_TRUE(check_store_file_name("tolvek-local-library.json").ok());
  EXPECT_TRUE(check_store_file_name("..réglages.json").ok());
}

TEST_F(StoreTest, CallsWithoutALoadedStoreOrWithBadArgumentsAnswerErrors) {
  auto store = service();
  EXPECT_FALSE(store->run("get", {{"rid", 7}, {"key", "a"}}).ok());
  const uint64_t rid = load(*store);
  EXPECT_FALSE(store->run("get", {{"rid", rid}}).ok());
  EXPECT_FALSE(store->run("set", {{"rid", "1"}, {"key", "a"}}).ok());
  EXPECT_FALSE(store->run("load", {{"path", kLibrary}, {"options", {{"autoSave", "oui"}}}}).ok());
}

TEST_F(StoreTest, ThePluginRegistersTheFourteenCommandsOfThePermissionTable) {
  shell::PluginRegistry registry;
  ASSERT_TRUE(install_store_plugin(registry, std::shared_ptr<StoreService>(service())).ok());
  for (const char* command : {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load",
                              "reload", "reset", "save", "set", "values"}) {
    EXPECT_NE(registry.find("store", command), nullptr) << command;
  }
  fake::FakeApp app;
  const shell::Caller caller{"main", "tolvek://localhost/"};
  const Json args = {{"path", kLibrary}};
  auto answer = (*registry.find("store", "load"))(shell::PluginCall{"load", args, caller, app});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE((*answer)["rid"].is_number_unsigned());
}

}  // namespace
}  // namespace tolvek::plugins
