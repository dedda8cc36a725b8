/*
 * Runs StoreService over in-memory files and checks what ends up on disk as well as what each
 * command answers. A page loads a file by name, receives a numeric rid and passes it to the later
 * commands; changes are written at once unless autoSave is off. Several services built over the
 * same files stand for successive runs of the program. Other tests cover interrupted writes,
 * unusable files, the one-time move from the data directory and the names the store accepts.
 */
#include "plugins/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/fake/fake_app.h"
#include "platform/fake/fake_files.h"

namespace tolvek::plugins {
namespace {

using shell::Json;

constexpr const char* kLibrary = "tolvek-local-library.json";

// All services of a test share the one `files` member, which plays the disk that survives a
// restart. The path helpers rebuild the expected places from data_home, independently of the
// service.
class StoreTest : public ::testing::Test {
 protected:
  std::string data_dir() const { return files.data_home + "/com.velkaro.tolvek"; }
  std::string store_dir() const { return data_dir() + "/" + std::string(kStoreFolderName); }
  std::string file(const std::string& name = kLibrary) const { return store_dir() + "/" + name; }
  // A missing file reads as empty text, so tests that care about the difference ask files.exists()
  // as well.
  std::string read_text(const std::string& path) const { return files.content(path).value_or(""); }

  // Each call gives a service with nothing loaded, as a new process would have. With no directory
  // source given, it works under the data_home of `files`, where the path helpers look.
  std::unique_ptr<StoreService> service(platform::AtomicWriteHooks hooks = {}) {
    return std::make_unique<StoreService>(files, StoreService::DirectorySource{}, std::move(hooks));
  }

  // Unwraps an answer that should succeed. A failure is recorded with its message without ending
  // the test, and the caller goes on with a null value.
  static Json ok(Result<Json> answer) {
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }
  // Null options leave the defaults in place, including saving after each change.
  static uint64_t load(StoreService& store, const Json& options = nullptr) {
    return ok(store.run("load", {{"path", kLibrary}, {"options", options}}))["rid"].get<uint64_t>();
  }

  fake::FakeFiles files;
};

TEST_F(StoreTest, CommandsWorkOnTheFileAndKeepInsertionOrder) {
  auto store = service();
  const uint64_t rid = load(*store);
  // get_store looks among the loaded stores without loading: it gives the same rid for the library
  // and null for a name not yet loaded.
  EXPECT_EQ(ok(store->run("get_store", {{"path", kLibrary}})), Json(rid));
  EXPECT_EQ(ok(store->run("get_store", {{"path", "other.json"}})), Json(nullptr));

  ok(store->run("set", {{"rid", rid}, {"key", "snapshot:u:42"}, {"value", {{"version", 1}}}}));
  ok(store->run("set", {{"rid", rid}, {"key", "legacy:snapshot"}, {"value", "x"}}));
  EXPECT_EQ(ok(store->run("get", {{"rid", rid}, {"key", "snapshot:u:42"}})),
            Json({{"exists", true}, {"value", {{"version", 1}}}}));
  // The exists member is what separates an absent key from a key whose stored value is null.
  EXPECT_EQ(ok(store->run("get", {{"rid", rid}, {"key", "absent"}})), Json({{"exists", false}, {"value", nullptr}}));
  EXPECT_EQ(ok(store->run("keys", {{"rid", rid}})), Json({"snapshot:u:42", "legacy:snapshot"}));
  EXPECT_EQ(ok(store->run("length", {{"rid", rid}})), Json(2));
  EXPECT_EQ(ok(store->run("has", {{"rid", rid}, {"key", "legacy:snapshot"}})), Json(true));
  // delete tells whether there was something to remove, so the second call for the same key
  // answers false without being an error.
  EXPECT_EQ(ok(store->run("delete", {{"rid", rid}, {"key", "legacy:snapshot"}})), Json(true));
  EXPECT_EQ(ok(store->run("delete", {{"rid", rid}, {"key", "legacy:snapshot"}})), Json(false));
  EXPECT_EQ(ok(store->run("entries", {{"rid", rid}})), Json::parse(R"([["snapshot:u:42",{"version":1}]])"));

  // Auto-saved: a fresh process reads the same content.
  EXPECT_EQ(Json::parse(read_text(file())), Json::parse(R"({"snapshot:u:42":{"version":1}})"));
  auto again = service();
  const uint64_t reloaded = load(*again);
  // The rid is taken from the new load, since a number handed out by one service means nothing to
  // another.
  EXPECT_EQ(ok(again->run("values", {{"rid", reloaded}})), Json::parse(R"([{"version":1}])"));
}

TEST_F(StoreTest, WithoutAutoSaveOnlySaveWritesAndReloadForgetsUnsavedChanges) {
  auto store = service();
  // The defaults are merged in at load, and with autoSave off nothing reaches the disk until save
  // is called.
  const uint64_t rid = load(*store, {{"autoSave", false}, {"defaults", {{"theme", "clair"}}}});
  ok(store->run("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}));
  EXPECT_FALSE(files.exists(file()));
  ok(store->run("save", {{"rid", rid}}));
  ok(store->run("set", {{"rid", rid}, {"key", "b"}, {"value", 2}}));
  ok(store->run("reload", {{"rid", rid}}));
  // The key a was saved and b was not, so reload drops b. The default theme comes first because it
  // was in the store before a was set.
  EXPECT_EQ(ok(store->run("keys", {{"rid", rid}})), Json({"theme", "a"}));
  // clear removes the defaults too, leaving length 0, whereas reset empties the store and puts the
  // defaults back, leaving theme alone.
  ok(store->run("clear", {{"rid", rid}}));
  EXPECT_EQ(ok(store->run("length", {{"rid", rid}})), Json(0));
  ok(store->run("reset", {{"rid", rid}}));
  EXPECT_EQ(ok(store->run("entries", {{"rid", rid}})), Json::parse(R"([["theme","clair"]])"));
}

TEST_F(StoreTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  bool crash = false;
  platform::AtomicWriteHooks hooks;
  // The hook runs just before the new content would replace the old file, and its error aborts the
  // write. The flag is captured by reference, so one service can complete a first write and fail
  // the next.
  hooks.before_rename = [&](const std::string&) -> Status {
    if (crash) return make_error("arrêt simulé avant le renommage");
    return {};
  };
  auto store = service(hooks);
  const uint64_t rid = load(*store);
  ok(store->run("set", {{"rid", rid}, {"key", "snapshot:anon:1"}, {"value", {{"templates", {"compte rendu"}}}}}));
  // Taken after a write that succeeded, so the later comparison is against real content and not
  // against a missing file.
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
  // This service has no hook, so its load reads the files just as the failed write left them.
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
  // The last content is built with an explicit length of 3 because its first byte is NUL; without
  // the length the string would be empty. The first two rows separate text that does not parse
  // from valid JSON that is not an object.
  const Case cases[] = {
      {"truncated JSON", R"({"snapshot:u:1": {"vers)", "contenu JSON invalide"},
      {"not an object", R"(["a", "b"])", "objet JSON attendu"},
      {"binary garbage", std::string("\x00\xff\x10", 3), "contenu JSON invalide"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has its own files, so the count at the end of the loop owes nothing to the case
    // before.
    fake::FakeFiles fresh;
    const std::string data = "/srv/données/com.velkaro.tolvek";
    const std::string directory = data + "/" + std::string(kStoreFolderName);
    fresh.put(directory + "/" + kLibrary, c.content);
    // The data directory comes from a callback this time, and the store folder is still created
    // beneath it.
    StoreService store(fresh, [&]() -> Result<std::string> { return data; });

    const Json answer = ok(store.run("load", {{"path", kLibrary}}));
    const Json& recovered = answer["recovered"];
    ASSERT_TRUE(recovered.is_object());
    EXPECT_EQ(recovered["file"], kLibrary);
    EXPECT_EQ(recovered["reason"], c.reason);
    // keptAs is a bare file name, so it has to be joined to the store folder to read the file.
    const std::string kept = recovered["keptAs"].get<std::string>();
    EXPECT_TRUE(kept.starts_with(std::string(kLibrary) + ".illisible-")) << kept;
    // The set-aside file must hold the same bytes as before, including those that could not be
    // parsed.
    EXPECT_EQ(fresh.content(directory + "/" + kept), c.content);

    // The fresh store starts empty and its first save leaves the kept file alone.
    const uint64_t rid = answer["rid"].get<uint64_t>();
    EXPECT_EQ(ok(store.run("length", {{"rid", rid}})), Json(0));
    // This change is saved at once and recreates the library file under its usual name, next to
    // the kept one.
    ok(store.run("set", {{"rid", rid}, {"key", "k"}, {"value", true}}));
    EXPECT_EQ(fresh.content(directory + "/" + kept), c.content);
    // The two files, and the mark that older files were looked for.
    EXPECT_EQ(fresh.list(directory).size(), 3u);
  }
}

TEST_F(StoreTest, SetAsideNamesNeverReplaceAnEarlierOne) {
  auto store = service();
  std::vector<std::string> kept;
  // The file is made unusable again in each round. Only the first load reads it: later loads
  // answer for the store already in memory, so those rounds use reload to reach the new content.
  for (const char* content : {"[1]", "[2]", "[3]"}) {
    files.put(file(), content);
    const Json answer = ok(store->run("load", {{"path", kLibrary}}));
    const uint64_t rid = answer["rid"].get<uint64_t>();
    // Loaded once; later rounds read the file again.
    const Json recovered = kept.empty() ? answer["recovered"] : ok(store->run("reload", {{"rid", rid}}))["recovered"];
    ASSERT_TRUE(recovered.is_object()) << content;
    kept.push_back(recovered["keptAs"].get<std::string>());
  }
  // Within the same second, every set-aside file keeps its own content.
  EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()).size(), 3u);
  // Names that differ are not enough: reading each file back shows that no earlier content was
  // replaced by a later one.
  EXPECT_EQ(read_text(store_dir() + "/" + kept[0]), "[1]");
  EXPECT_EQ(read_text(store_dir() + "/" + kept[1]), "[2]");
  EXPECT_EQ(read_text(store_dir() + "/" + kept[2]), "[3]");
}

// What the web view keeps in the data directory: IndexedDB and web storage
// folders, the cookie database.
void write_web_view_data(fake::FakeFiles& files, const std::string& data) {
  // One folder is left empty and the other holds a nested file, so the tree comparison covers both
  // kinds.
  ASSERT_TRUE(files.make_directories(data + "/localstorage", 0700).ok());
  files.put(data + "/databases/indexeddb/documents.sqlite3", "documents locaux");
  files.put(data + "/cookies.sqlite", "SQLite format 3");
}

// Names, kinds and contents under `directory`, the store's own folder left out.
std::string tree_of(fake::FakeFiles& files, const std::string& directory) {
  // Gives one text that two moments can be compared by. The names are sorted so that listing order
  // does not matter, and folders are nested: cookies.sqlite=SQLite format
  // 3;databases/{indexeddb/{documents.sqlite3=documents locaux;};};localstorage/{};
  std::string out;
  auto names = files.list_directory(directory).value();
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    // The store folder is expected to change during the tests; leaving it out lets the trees
    // before and after be equal.
    if (name == kStoreFolderName) continue;
    const std::string path = directory + "/" + name;
    switch (files.file_kind(path).value()) {
      case platform::FileKind::Directory:
        out += name + "/{" + tree_of(files, path) + "};";
        break;
      case platform::FileKind::Regular:
        out += name + "=" + files.content(path).value() + ";";
        break;
      default:
        // Entries that are neither folder nor regular file are noted by name alone, as there is no
        // content to read.
        out += name + " (autre);";
    }
  }
  return out;
}

TEST_F(StoreTest, TheWebViewsDataIsNeverMovedNorRead) {
  write_web_view_data(files, data_dir());
  const std::string before = tree_of(files, data_dir());
  auto store = service();
  // These names exist on disk, yet each is refused by the rule on names: a missing .json ending or
  // a slash is enough.
  for (const char* name : {"databases", "cookies.sqlite", "localstorage", "databases/indexeddb/documents.sqlite3"}) {
    EXPECT_FALSE(store->run("load", {{"path", name}}).ok()) << name;
  }
  // A name the store accepts lives in the store's own folder, beside nothing
  // of the web view's.
  const uint64_t rid = load(*store);
  ok(store->run("set", {{"rid", rid}, {"key", "snapshot:anon:1"}, {"value", 1}}));
  EXPECT_EQ(Json::parse(read_text(file())), Json({{"snapshot:anon:1", 1}}));
  // The store file must not appear directly in the data directory, where the web view keeps its
  // own files.
  EXPECT_FALSE(files.exists(data_dir() + "/" + kLibrary));
  EXPECT_EQ(tree_of(files, data_dir()), before);
}

TEST_F(StoreTest, OnlyARegularFileIsReadAndNothingElseIsMovedAside) {
  auto store = service();
  // This load comes before the tree is recorded, so whatever it writes in the store folder is
  // present in both of the trees compared.
  load(*store);
  ASSERT_TRUE(files.make_directories(store_dir() + "/folder.json/inside", 0700).ok());
  // Links to a file elsewhere (one to a secret, one to a non-object) and a
  // named pipe, as the store sees them; that the POSIX files see them so is
  // their own suite's concern.
  const std::string elsewhere = "/srv/ailleurs";
  files.put(elsewhere + "/secret.json", R"({"jeton": "abc"})");
  files.put(elsewhere + "/array.json", "[1]");
  // put_other makes entries that are neither regular files nor folders. To the store the three
  // differ by name alone, and none leads to the files placed elsewhere.
  for (const char* name : {"link.json", "bad-link.json", "pipe.json"}) files.put_other(file(name));
  const std::string before = tree_of(files, store_dir()) + tree_of(files, elsewhere);

  // All four names are acceptable to the store, so the refusal comes from the kind of the entry.
  // An entry refused this way is not set aside, unlike a regular file with bad content.
  for (const char* name : {"folder.json", "link.json", "bad-link.json", "pipe.json"}) {
    auto answer = store->run("load", {{"path", name}});
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_NE(answer.error().find("fichier ordinaire"), std::string::npos) << answer.error();
  }
  EXPECT_EQ(tree_of(files, store_dir()) + tree_of(files, elsewhere), before);
}

TEST_F(StoreTest, StoreFilesOfTheDataDirectoryMoveIntoTheStoresFolderOnce) {
  write_web_view_data(files, data_dir());
  // The one entry that qualifies: an accepted name and a JSON object inside. The others each miss
  // a condition: notes.json holds an array, cassé.json has a letter outside the accepted names,
  // dossier.json is a folder and lien.json is not a regular file.
  files.put(data_dir() + "/" + kLibrary, R"({"snapshot": {"version": 1}})");
  files.put(data_dir() + "/notes.json", R"(["pas", "un", "objet"])");
  files.put(data_dir() + "/cassé.json", R"({"a": 1})");
  ASSERT_TRUE(files.make_directories(data_dir() + "/dossier.json", 0700).ok());
  // A link, say to a store file elsewhere.
  files.put_other(data_dir() + "/lien.json");
  std::string others = tree_of(files, data_dir());
  // Cuts the library's entry out of the recorded tree, from its name up to and including the next
  // semicolon. This works because the content holds no semicolon of its own. What is left is the
  // tree expected after the move.
  others.erase(others.find(kLibrary), others.find(';', others.find(kLibrary)) + 1 - others.find(kLibrary));

  auto store = service();
  const uint64_t rid = load(*store);
  // The value is read through the store, so the move has to be finished before the load reads the
  // file.
  EXPECT_EQ(ok(store->run("get", {{"rid", rid}, {"key", "snapshot"}}))["value"], Json({{"version", 1}}));
  EXPECT_FALSE(files.exists(data_dir() + "/" + kLibrary));
  EXPECT_EQ(Json::parse(read_text(file())), Json({{"snapshot", {{"version", 1}}}}));
  // Everything else stays where it was.
  EXPECT_EQ(tree_of(files, data_dir()), others);

  // Once: a store file that turns up there later is not the store's.
  files.put(data_dir() + "/other.json", R"({"b": 2})");
  auto restarted = service();
  // The load succeeds as an empty store rather than picking up the late file. Nothing is set, so
  // no other.json is written in the store folder either.
  ok(restarted->run("load", {{"path", "other.json"}}));
  EXPECT_TRUE(files.exists(data_dir() + "/other.json"));
  EXPECT_FALSE(files.exists(file("other.json")));
}

TEST_F(StoreTest, OnlyPlainJsonFileNamesAreAccepted) {
  // The name with a NUL byte is given its length of 8; otherwise it would end after the first
  // letter. The list also shows that the extension is case-sensitive, that a leading dot is
  // refused, and that accents and spaces are not accepted.
  const std::string refused[] = {"../tolvek-local-library.json",
                                 "..",
                                 ".",
                                 "",
                                 "/etc/passwd",
                                 "sub/dir.json",
                                 std::string("a\0b.json", 8),
                                 "databases",
                                 "cookies.sqlite",
                                 ".json",
                                 "..json",
                                 "...json",
                                 "x.JSON",
                                 "réglages.json",
                                 "a b.json",
                                 "x.json.tmp",
                                 "x.json/"};
  auto store = service();
  for (const auto& name : refused) {
    SCOPED_TRACE(name);
    auto answer = store->run("load", {{"path", name}});
    ASSERT_FALSE(answer.ok());
    // The wording matters: it shows that the name itself was refused, rather than that a file
    // could not be found.
    EXPECT_NE(answer.error().find("nom de fichier de stockage refusé"), std::string::npos);
  }
  EXPECT_FALSE(files.exists(files.data_home + "/tolvek-local-library.json"));
  // Dots inside a name are accepted, as in x..json, and so are capitals before the extension.
  // These go to the name check alone and load nothing.
  for (const char* name : {"tolvek-local-library.json", "a.json", "A_b-1.2.json", "notes-2.json", "x..json"})
    EXPECT_TRUE(check_store_file_name(name).ok()) << name;
}

TEST_F(StoreTest, CallsWithoutALoadedStoreOrWithBadArgumentsAnswerErrors) {
  auto store = service();
  // Nothing has been loaded, so no rid is valid yet, and 7 must give an error rather than an empty
  // answer.
  EXPECT_FALSE(store->run("get", {{"rid", 7}, {"key", "a"}}).ok());
  const uint64_t rid = load(*store);
  EXPECT_FALSE(store->run("get", {{"rid", rid}}).ok());
  // A rid written as text is refused rather than converted to a number.
  EXPECT_FALSE(store->run("set", {{"rid", "1"}, {"key", "a"}}).ok());
  // The library is already loaded by now, yet its options are still checked: autoSave must be a
  // boolean.
  EXPECT_FALSE(store->run("load", {{"path", kLibrary}, {"options", {{"autoSave", "oui"}}}}).ok());
}

TEST_F(StoreTest, ThePluginRegistersTheFourteenCommandsOfThePermissionTable) {
  shell::PluginRegistry registry;
  // The service passes from unique to shared ownership and then belongs to the plugin. It still
  // works on the fixture's files, which outlive the local registry.
  ASSERT_TRUE(install_store_plugin(registry, std::shared_ptr<StoreService>(service())).ok());
  for (const char* command : {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load",
                              "reload", "reset", "save", "set", "values"}) {
    EXPECT_NE(registry.find("store", command), nullptr) << command;
  }
  fake::FakeApp app;
  const shell::Caller caller{"main", "tolvek://localhost/"};
  const Json args = {{"path", kLibrary}};
  // Calls one command through its registered handler, which shows that the handler is wired to the
  // service: the answer carries a numeric rid, as it does when the service is called directly.
  auto answer = (*registry.find("store", "load"))(shell::PluginCall{"load", args, caller, app});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE((*answer)["rid"].is_number_unsigned());
}

}  // namespace
}  // namespace tolvek::plugins
