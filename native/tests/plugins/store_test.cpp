#include "plugins/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/fake/fake_app.h"
#include "plugin_test_support.h"

namespace tolvek::plugins {
namespace {

using shell::Json;
using testing_support::list_dir;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

constexpr const char* kLibrary = "tolvek-local-library.json";

class StoreTest : public ::testing::Test {
 protected:
  std::string data_dir() const { return dir.path() + "/com.velkaro.tolvek"; }
  std::string store_dir() const { return data_dir() + "/" + std::string(kStoreFolderName); }
  std::string file(const std::string& name = kLibrary) const { return store_dir() + "/" + name; }

  std::unique_ptr<StoreService> service(platform::AtomicWriteHooks hooks = {}) {
    return std::make_unique<StoreService>([this]() -> Result<std::string> { return data_dir(); }, std::move(hooks));
  }

  static Json ok(Result<Json> answer) {
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }
  static uint64_t load(StoreService& store, const Json& options = nullptr) {
    return ok(store.run("load", {{"path", kLibrary}, {"options", options}}))["rid"].get<uint64_t>();
  }

  TempDir dir;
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
  EXPECT_FALSE(testing_support::exists(file()));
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
    TempDir fresh;
    const std::string data = fresh.path() + "/com.velkaro.tolvek";
    const std::string directory = data + "/" + std::string(kStoreFolderName);
    ASSERT_TRUE(platform::make_directories(directory).ok());
    write_text(directory + "/" + kLibrary, c.content);
    StoreService store([&]() -> Result<std::string> { return data; });

    const Json answer = ok(store.run("load", {{"path", kLibrary}}));
    const Json& recovered = answer["recovered"];
    ASSERT_TRUE(recovered.is_object());
    EXPECT_EQ(recovered["file"], kLibrary);
    EXPECT_EQ(recovered["reason"], c.reason);
    const std::string kept = recovered["keptAs"].get<std::string>();
    EXPECT_TRUE(kept.starts_with(std::string(kLibrary) + ".illisible-")) << kept;
    EXPECT_EQ(read_text(directory + "/" + kept), c.content);

    // The fresh store starts empty and its first save leaves the kept file alone.
    const uint64_t rid = answer["rid"].get<uint64_t>();
    EXPECT_EQ(ok(store.run("length", {{"rid", rid}})), Json(0));
    ok(store.run("set", {{"rid", rid}, {"key", "k"}, {"value", true}}));
    EXPECT_EQ(read_text(directory + "/" + kept), c.content);
    // The two files, and the mark that older files were looked for.
    EXPECT_EQ(list_dir(directory).size(), 3u);
  }
}

TEST_F(StoreTest, SetAsideNamesNeverReplaceAnEarlierOne) {
  ASSERT_TRUE(platform::make_directories(store_dir()).ok());
  auto store = service();
  std::vector<std::string> kept;
  for (const char* content : {"[1]", "[2]", "[3]"}) {
    write_text(file(), content);
    const Json answer = ok(store->run("load", {{"path", kLibrary}}));
    const uint64_t rid = answer["rid"].get<uint64_t>();
    // Loaded once; later rounds read the file again.
    const Json recovered = kept.empty() ? answer["recovered"] : ok(store->run("reload", {{"rid", rid}}))["recovered"];
    ASSERT_TRUE(recovered.is_object()) << content;
    kept.push_back(recovered["keptAs"].get<std::string>());
  }
  // Within the same second, every set-aside file keeps its own content.
  EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()).size(), 3u);
  EXPECT_EQ(read_text(store_dir() + "/" + kept[0]), "[1]");
  EXPECT_EQ(read_text(store_dir() + "/" + kept[1]), "[2]");
  EXPECT_EQ(read_text(store_dir() + "/" + kept[2]), "[3]");
}

// What the web view keeps in the data directory: IndexedDB and web storage
// folders, the cookie database.
void write_web_view_data(const std::string& data) {
  ASSERT_TRUE(platform::make_directories(data + "/databases/indexeddb").ok());
  ASSERT_TRUE(platform::make_directories(data + "/localstorage").ok());
  write_text(data + "/databases/indexeddb/documents.sqlite3", "documents locaux");
  write_text(data + "/cookies.sqlite", "SQLite format 3");
}

// Names, kinds and contents under `directory`, the store's own folder left out.
std::string tree_of(const std::string& directory) {
  std::string out;
  auto names = list_dir(directory);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (name == kStoreFolderName) continue;
    const std::string path = directory + "/" + name;
    struct stat info {};
    lstat(path.c_str(), &info);
    if (S_ISDIR(info.st_mode)) {
      out += name + "/{" + tree_of(path) + "};";
    } else if (S_ISREG(info.st_mode)) {
      out += name + "=" + read_text(path) + ";";
    } else {
      char link[4096] = {};
      out += name + " (" + std::to_string(info.st_mode & S_IFMT) + ") " +
             std::string(link, std::max<ssize_t>(readlink(path.c_str(), link, sizeof link - 1), 0)) + ";";
    }
  }
  return out;
}

TEST_F(StoreTest, TheWebViewsDataIsNeverMovedNorRead) {
  write_web_view_data(data_dir());
  const std::string before = tree_of(data_dir());
  auto store = service();
  for (const char* name : {"databases", "cookies.sqlite", "localstorage", "databases/indexeddb/documents.sqlite3"}) {
    EXPECT_FALSE(store->run("load", {{"path", name}}).ok()) << name;
  }
  // A name the store accepts lives in the store's own folder, beside nothing
  // of the web view's.
  const uint64_t rid = load(*store);
  ok(store->run("set", {{"rid", rid}, {"key", "snapshot:anon:1"}, {"value", 1}}));
  EXPECT_EQ(Json::parse(read_text(file())), Json({{"snapshot:anon:1", 1}}));
  EXPECT_FALSE(testing_support::exists(data_dir() + "/" + kLibrary));
  EXPECT_EQ(tree_of(data_dir()), before);
}

TEST_F(StoreTest, OnlyARegularFileIsReadAndNothingElseIsMovedAside) {
  auto store = service();
  load(*store);
  ASSERT_TRUE(platform::make_directories(store_dir() + "/folder.json/inside").ok());
  TempDir elsewhere;
  write_text(elsewhere.path() + "/secret.json", R"({"jeton": "abc"})");
  write_text(elsewhere.path() + "/array.json", "[1]");
  ASSERT_EQ(symlink((elsewhere.path() + "/secret.json").c_str(), file("link.json").c_str()), 0);
  ASSERT_EQ(symlink((elsewhere.path() + "/array.json").c_str(), file("bad-link.json").c_str()), 0);
  ASSERT_EQ(mkfifo(file("pipe.json").c_str(), 0600), 0);
  const std::string before = tree_of(store_dir()) + tree_of(elsewhere.path());

  for (const char* name : {"folder.json", "link.json", "bad-link.json", "pipe.json"}) {
    auto answer = store->run("load", {{"path", name}});
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_NE(answer.error().find("fichier ordinaire"), std::string::npos) << answer.error();
  }
  EXPECT_EQ(tree_of(store_dir()) + tree_of(elsewhere.path()), before);
}

TEST_F(StoreTest, StoreFilesOfTheDataDirectoryMoveIntoTheStoresFolderOnce) {
  write_web_view_data(data_dir());
  write_text(data_dir() + "/" + kLibrary, R"({"snapshot": {"version": 1}})");
  write_text(data_dir() + "/notes.json", R"(["pas", "un", "objet"])");
  write_text(data_dir() + "/cassé.json", R"({"a": 1})");
  ASSERT_TRUE(platform::make_directories(data_dir() + "/dossier.json").ok());
  TempDir elsewhere;
  write_text(elsewhere.path() + "/ailleurs.json", R"({"a": 1})");
  ASSERT_EQ(symlink((elsewhere.path() + "/ailleurs.json").c_str(), (data_dir() + "/lien.json").c_str()), 0);
  std::string others = tree_of(data_dir());
  others.erase(others.find(kLibrary), others.find(';', others.find(kLibrary)) + 1 - others.find(kLibrary));

  auto store = service();
  const uint64_t rid = load(*store);
  EXPECT_EQ(ok(store->run("get", {{"rid", rid}, {"key", "snapshot"}}))["value"], Json({{"version", 1}}));
  EXPECT_FALSE(testing_support::exists(data_dir() + "/" + kLibrary));
  EXPECT_EQ(Json::parse(read_text(file())), Json({{"snapshot", {{"version", 1}}}}));
  // Everything else stays where it was.
  EXPECT_EQ(tree_of(data_dir()), others);

  // Once: a store file that turns up there later is not the store's.
  write_text(data_dir() + "/other.json", R"({"b": 2})");
  auto restarted = service();
  ok(restarted->run("load", {{"path", "other.json"}}));
  EXPECT_TRUE(testing_support::exists(data_dir() + "/other.json"));
  EXPECT_FALSE(testing_support::exists(file("other.json")));
}

TEST_F(StoreTest, OnlyPlainJsonFileNamesAreAccepted) {
  const std::string refused[] = {"../tolvek-local-library.json", "..", ".", "", "/etc/passwd", "sub/dir.json",
                                 std::string("a\0b.json", 8), "databases", "cookies.sqlite", ".json", "..json",
                                 "...json", "x.JSON", "réglages.json", "a b.json", "x.json.tmp", "x.json/"};
  auto store = service();
  for (const auto& name : refused) {
    SCOPED_TRACE(name);
    auto answer = store->run("load", {{"path", name}});
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("nom de fichier de stockage refusé"), std::string::npos);
  }
  EXPECT_FALSE(testing_support::exists(dir.path() + "/tolvek-local-library.json"));
  for (const char* name : {"tolvek-local-library.json", "a.json", "A_b-1.2.json", "notes-2.json", "x..json"})
    EXPECT_TRUE(check_store_file_name(name).ok()) << name;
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
