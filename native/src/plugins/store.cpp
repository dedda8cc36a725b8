/*
 * Answers the page's store commands from memory, with one JSON object per loaded file. Commands
 * enter through run(), which holds the mutex until it returns, so the private methods take no lock
 * of their own. load gives a store its rid, and the later commands, apart from get_store, find the
 * store by it. Edits go through change(), which saves them or undoes them; files are read through
 * read_into(), which sets an unusable one aside before any save could replace it.
 */
#include "plugins/store.h"

#include <fmt/chrono.h>

#include <chrono>
#include <ctime>

#include "common/args.h"
#include "common/log.h"

namespace tolvek::plugins {

namespace {

using shell::Json;

constexpr std::string_view kStoreTarget = "velkaro_tolvek_lib::store";
// run() needs a branch for each of these names: one without a branch would end in its
// unknown-command error.
constexpr std::string_view kCommands[] = {"load", "get_store", "get",  "set",     "has",   "delete", "clear",
                                          "reset", "keys",     "values", "entries", "length", "reload", "save"};

Result<std::string> required_key(const Json& args) { return arg::Reader::for_shell(args).string("key"); }

constexpr std::string_view kJsonSuffix = ".json";
// In the store's folder: the files of the data directory were looked at
// once already. Its name can never be a store's.
constexpr std::string_view kMovedMark = ".moved-from-data-directory";
// Bounds the search in move_aside(): the last name tried ends in "-100".
constexpr int kSetAsideAttempts = 100;

// Moves the unusable file aside under a name no earlier file has: the
// time, then a counter when that name is taken (two failures in a second).
Result<std::string> move_aside(platform::Files& files, const std::string& path) {
  // The time is formatted in UTC, so a change of time zone or daylight saving does not repeat
  // names.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::string stem = path + fmt::format(".illisible-{:%Y%m%d-%H%M%S}", fmt::gmtime(now));
  for (int attempt = 1; attempt <= kSetAsideAttempts; ++attempt) {
    // For "notes.json" the first attempt is "notes.json.illisible-" plus the time, the second the
    // same with "-2" added. Neither ends in ".json", so check_store_file_name() refuses them and
    // load cannot open a set-aside file as a store.
    const std::string kept_as = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    // False means that the name is taken and the next one is tried; an error ends the search at
    // once.
    auto moved = files.rename_file_if_absent(path, kept_as);
    if (!moved) return make_error(moved.error());
    if (*moved) return kept_as;
  }
  return make_error("aucun nom libre pour mettre le fichier de côté");
}

// Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A read error, a missing file and invalid JSON all answer false, so the caller leaves such files
// where they are.
bool is_object_file(platform::Files& files, const std::string& path) {
  auto content = files.read_regular_file(path);
  if (!content || !content->has_value()) return false;
  return Json::parse(**content, nullptr, /*allow_exceptions=*/false).is_object();
}

// Earlier builds kept the store's files in the data directory itself,
// beside the web view's data. The ones that are plainly store files (a
// name the store accepts, a regular file, a JSON object) move into the
// store's folder; anything else there is the web view's and stays. A file
// the folder already has is left where it is.
Status move_earlier_store_files(platform::Files& files, const std::string& data_directory,
                                const std::string& store_directory) {
  const std::string mark = store_directory + "/" + std::string(kMovedMark);
  auto marked = files.file_kind(mark);
  if (!marked) return make_error(marked.error());
  // Whatever kind of entry has the mark's name, its presence ends the work here.
  if (*marked != platform::FileKind::Absent) return {};
  auto names = files.list_directory(data_directory);
  if (!names) return make_error(names.error());
  for (const auto& name : *names) {
    const std::string from = data_directory + "/" + name;
    // The name is tested first, so files whose names a store could not have are not even opened.
    if (!check_store_file_name(name) || !is_object_file(files, from)) continue;
    auto moved = files.rename_file_if_absent(from, store_directory + "/" + name);
    if (!moved) return make_error(moved.error());
    if (*moved) LOG_INFO(kStoreTarget, "fichier de stockage déplacé dans son dossier", {"file", name});
  }
  // Written last: a run that stopped at an error leaves no mark and is repeated. The files it had
  // already moved are no longer listed in the data directory, so the repeat carries on with the
  // rest.
  return files.write_file_atomically(mark, "", 0600);
}

}  // namespace

// The accepted name is joined to the store's folder to make a path. "/" is not among the accepted
// characters, so the name cannot point into another folder.
Status check_store_file_name(std::string_view name) {
  const auto refused = [&] {
    return make_error("nom de fichier de stockage refusé : « " + std::string(name) +
                      " » (lettres, chiffres, « . », « _ » et « - », suivis de « .json »)");
  };
  // ".json" alone is refused too, as nothing stands before the suffix.
  if (!name.ends_with(kJsonSuffix) || name.size() == kJsonSuffix.size()) return refused();
  const std::string_view stem = name.substr(0, name.size() - kJsonSuffix.size());
  for (const char c : stem) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!plain) return refused();
  }
  // "...json" has the stem ".." and is refused; "a..json" has the stem "a." and passes.
  if (stem.find_first_not_of('.') == std::string_view::npos) return refused();
  return {};
}

Result<std::string> application_data_directory(platform::Files& files) {
  auto base = files.user_directory(platform::UserDirectory::Data);
  if (!base) return base;
  return *base + "/" + std::string(kApplicationDirectoryName);
}

StoreService::StoreService(platform::Files& files, DirectorySource data_directory,
                           platform::AtomicWriteHooks write_hooks)
    : files_(files), data_directory_(std::move(data_directory)), write_hooks_(std::move(write_hooks)) {
  // The default source captures the Files object by reference, as files_ does, so that object must
  // outlive the service.
  if (!data_directory_) data_directory_ = [&files] { return application_data_directory(files); };
}

Result<Json> StoreService::run(std::string_view command, const Json& args) {
  // Held through disk access as well, so commands run one after another. The mutex is not
  // recursive: a directory source or write hook that called run() would block on it.
  std::lock_guard lock(mutex_);
  if (command == "load") return load(args);
  if (command == "get_store") {
    auto name = arg::Reader::for_shell(args).string("path");
    if (!name) return make_error(name.error());
    // At most one store can match, because load answers the existing rid for a name that is
    // already loaded.
    for (const auto& [rid, store] : stores_) {
      if (store.name == *name) return Json(rid);
    }
    return Json(nullptr);
  }

  // The commands from here on need a rid. The reference taken below stays valid: the lock is held,
  // and stores are not removed from the map.
  auto found = store_of(args);
  if (!found) return make_error(found.error());
  Store& store = **found;
  const auto done = [](const Status& status) -> Result<Json> {
    if (!status) return make_error(status.error());
    return Json(nullptr);
  };

  if (command == "get") {
    auto key = required_key(args);
    if (!key) return make_error(key.error());
    const auto it = store.data.find(*key);
    Json answer = Json::object();
    // Tells a key stored with the value null from a key that is missing; "value" is null in both
    // cases.
    answer["exists"] = it != store.data.end();
    answer["value"] = it != store.data.end() ? *it : Json(nullptr);
    return answer;
  }
  if (command == "set") {
    auto key = required_key(args);
    if (!key) return make_error(key.error());
    Json stored = arg::Reader::for_shell(args).any("value");
    // change() calls the function once, so the value can be moved into the data.
    return done(change(store, [&](Json& data) { data[*key] = std::move(stored); }));
  }
  if (command == "has" || command == "delete") {
    auto key = required_key(args);
    if (!key) return make_error(key.error());
    const bool present = store.data.contains(*key);
    // Deleting a missing key answers false without a save.
    if (command == "has" || !present) return Json(present);
    if (auto status = change(store, [&](Json& data) { data.erase(*key); }); !status)
      return make_error(status.error());
    return Json(true);
  }
  // Empties the store even when it has defaults; reset is the command that restores them.
  if (command == "clear") return done(change(store, [](Json& data) { data = Json::object(); }));
  if (command == "reset") {
    return done(change(store, [&](Json& data) { data = store.defaults.value_or(Json::object()); }));
  }
  if (command == "keys" || command == "values" || command == "entries") {
    Json list = Json::array();
    // The three commands walk the object in the same order, so the nth key, value and entry belong
    // together while the store is unchanged.
    for (const auto& [key, value] : store.data.items()) {
      if (command == "keys") list.push_back(key);
      else if (command == "values") list.push_back(value);
      else list.push_back(Json::array({key, value}));
    }
    return list;
  }
  if (command == "length") return Json(store.data.size());
  if (command == "reload") {
    // Replaces what is in memory, including changes not yet saved. On an error the data in memory
    // stays as it was.
    auto recovered = read_into(store);
    if (!recovered) return make_error(recovered.error());
    Json answer = Json::object();
    answer["recovered"] = std::move(*recovered);
    return answer;
  }
  if (command == "save") return done(save(store));
  return make_error("commande de stockage inconnue : " + std::string(command));
}

Result<Json> StoreService::load(const Json& args) {
  const auto reader = arg::Reader::for_shell(args);
  auto name = reader.string("path");
  if (!name) return make_error(name.error());
  if (auto allowed = check_store_file_name(*name); !allowed) return make_error(allowed.error());

  Store store;
  store.name = *name;
  auto options = reader.optional_object("options");
  if (!options) return make_error(options.error());
  if (*options) {
    const auto option = arg::Reader::for_shell(**options, "options.");
    auto defaults = option.optional_object("defaults");
    auto auto_save = option.optional_boolean("autoSave");
    if (auto error = arg::first_error(defaults, auto_save)) return *error;
    // Defaults fill a store whose file is absent or unusable, and serve reset. They are not merged
    // into a file that was read.
    store.defaults = std::move(*defaults);
    if (*auto_save) store.auto_save = **auto_save;
  }

  Json answer = Json::object();
  // A second load of the same name shares the first store, since two copies in memory would
  // overwrite each other's saves. The options given this time are checked but have no effect.
  for (const auto& [rid, loaded] : stores_) {
    if (loaded.name == store.name) {
      answer["rid"] = rid;
      answer["recovered"] = nullptr;
      return answer;
    }
  }

  auto directory = store_directory();
  if (!directory) return make_error(directory.error());
  store.path = *directory + "/" + store.name;
  auto recovered = read_into(store);
  if (!recovered) return make_error(recovered.error());

  // Taken after the file was read, so a failed load registers no store and uses up no rid.
  const uint64_t rid = next_rid_++;
  stores_.emplace(rid, std::move(store));
  answer["rid"] = rid;
  answer["recovered"] = std::move(*recovered);
  return answer;
}

Result<StoreService::Store*> StoreService::store_of(const Json& args) {
  auto rid = arg::Reader::for_shell(args).u64("rid");
  if (!rid) return make_error(rid.error());
  const auto it = stores_.find(*rid);
  if (it == stores_.end()) return make_error("stockage inconnu : chargez le fichier d'abord");
  return &it->second;
}

// Both load and save() come through here, so a folder deleted while the application runs is made
// again before the next write.
Result<std::string> StoreService::store_directory() {
  auto data = data_directory_();
  if (!data) return make_error("dossier de données introuvable : " + data.error());
  const std::string directory = *data + "/" + std::string(kStoreFolderName);
  if (auto made = files_.make_directories(directory); !made) return make_error(made.error());
  // This flag spares later calls the look at the mark on disk, which does the same job between
  // runs. A failed move is logged but does not fail the load or save in progress.
  if (!moved_earlier_files_) {
    // A failure leaves the files where they were; the next load tries again.
    if (auto moved = move_earlier_store_files(files_, *data, directory); !moved) {
      LOG_WARN(kStoreTarget, "fichiers de stockage du dossier de données non déplacés", {"err", moved.error()});
    } else {
      moved_earlier_files_ = true;
    }
  }
  return directory;
}

// Reads the file into the store; answers null, or the report of a file that
// could not be used and was moved aside (it is never overwritten). Only a
// regular file is read or moved: a link, a folder or anything else there
// is an error and stays as it is.
Result<Json> StoreService::read_into(Store& store) {
  auto content = files_.read_regular_file(store.path);
  std::string reason;
  // A successful read without content is taken as a file that does not exist yet, which is no
  // recovery.
  if (content && !content->has_value()) {
    store.data = store.defaults.value_or(Json::object());
    return Json(nullptr);
  }
  if (content) {
    // With exceptions off, broken text gives a discarded value, which is not an object. So broken
    // text and valid JSON such as [1] both fall through, and the reason tells them apart.
    Json parsed = Json::parse(**content, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
      store.data = std::move(parsed);
      return Json(nullptr);
    }
    reason = parsed.is_discarded() ? "contenu JSON invalide" : "objet JSON attendu";
  } else {
    reason = content.error();
  }

  // A kind that cannot be determined counts as not regular, so nothing is renamed on a guess.
  if (auto kind = files_.file_kind(store.path); !kind || *kind != platform::FileKind::Regular)
    return make_error("le fichier " + store.name + " est illisible : " + reason);
  auto kept_as = move_aside(files_, store.path);
  if (!kept_as) {
    LOG_ERROR(kStoreTarget, "fichier de stockage illisible et impossible à mettre de côté", {"file", store.name},
              {"err", kept_as.error()});
    return make_error("le fichier " + store.name + " est illisible (" + reason +
                      ") et n'a pas pu être mis de côté : " + kept_as.error());
  }
  LOG_WARN(kStoreTarget, "fichier de stockage illisible mis de côté", {"file", store.name},
           {"keptAs", base_name(*kept_as)}, {"reason", reason});
  // Reached once the unusable file has its new name; replacing the data earlier would let a later
  // save overwrite that file.
  store.data = store.defaults.value_or(Json::object());
  Json report = Json::object();
  report["file"] = store.name;
  // The page gets the bare file name, not the path of the folder.
  report["keptAs"] = base_name(*kept_as);
  report["reason"] = reason;
  return report;
}

Status StoreService::save(const Store& store) {
  if (auto directory = store_directory(); !directory) return make_error(directory.error());
  // Mode 0600 lets the owner alone read and write the file.
  return files_.write_file_atomically(store.path, store.data.dump(2), 0600, write_hooks_);
}

Status StoreService::change(Store& store, const std::function<void(Json&)>& apply) {
  // Serves both the comparison that skips needless writes and the undo after a failed save.
  Json before = store.data;
  apply(store.data);
  // With auto-save off the change stays in memory until the save command. With it on, setting "a"
  // to 1 when it already is 1 writes nothing.
  if (!store.auto_save || store.data == before) return {};
  if (auto saved = save(store); !saved) {
    store.data = std::move(before);
    return make_error("enregistrement impossible de " + store.name + " : " + saved.error());
  }
  return {};
}

Status install_store_plugin(shell::PluginRegistry& registry, std::shared_ptr<StoreService> service) {
  shell::PluginTable table;
  // Each entry holds the shared pointer, so the service lives as long as the registered commands.
  for (const auto command : kCommands)
    table.push_back(
        {command, [service](const shell::PluginCall& call) { return service->run(call.command, call.args); }});
  return registry.add_table("store", std::move(table));
}

}  // namespace tolvek::plugins
