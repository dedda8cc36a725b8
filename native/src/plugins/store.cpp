#include "plugins/store.h"

#include <fmt/chrono.h>

#include <chrono>
#include <ctime>

#include "common/log.h"
#include "shell/json_args.h"

namespace tolvek::plugins {

namespace {

using shell::Json;

constexpr std::string_view kStoreTarget = "velkaro_tolvek_lib::store";
constexpr std::string_view kCommands[] = {"load", "get_store", "get",  "set",     "has",   "delete", "clear",
                                          "reset", "keys",     "values", "entries", "length", "reload", "save"};

Result<std::string> required_key(const Json& args) { return shell::required_string(args, "key"); }

std::string set_aside_name(const std::string& path) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return path + fmt::format(".illisible-{:%Y%m%d-%H%M%S}", fmt::gmtime(now));
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

Status check_store_file_name(std::string_view name) {
  const auto refused = [&] {
    return make_error("nom de fichier de stockage refusé : « " + std::string(name) +
                      " » doit rester dans le dossier de données de l'application");
  };
  if (name.empty() || name == "." || name == "..") return refused();
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return refused();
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
  if (!data_directory_) data_directory_ = [&files] { return application_data_directory(files); };
}

Result<Json> StoreService::run(std::string_view command, const Json& args) {
  std::lock_guard lock(mutex_);
  if (command == "load") return load(args);
  if (command == "get_store") {
    auto name = shell::required_string(args, "path");
    if (!name) return make_error(name.error());
    for (const auto& [rid, store] : stores_) {
      if (store.name == *name) return Json(rid);
    }
    return Json(nullptr);
  }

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
    answer["exists"] = it != store.data.end();
    answer["value"] = it != store.data.end() ? *it : Json(nullptr);
    return answer;
  }
  if (command == "set") {
    auto key = required_key(args);
    if (!key) return make_error(key.error());
    const auto value = args.find("value");
    Json stored = value == args.end() ? Json(nullptr) : *value;
    return done(change(store, [&](Json& data) { data[*key] = std::move(stored); }));
  }
  if (command == "has" || command == "delete") {
    auto key = required_key(args);
    if (!key) return make_error(key.error());
    const bool present = store.data.contains(*key);
    if (command == "has" || !present) return Json(present);
    if (auto status = change(store, [&](Json& data) { data.erase(*key); }); !status)
      return make_error(status.error());
    return Json(true);
  }
  if (command == "clear") return done(change(store, [](Json& data) { data = Json::object(); }));
  if (command == "reset") {
    return done(change(store, [&](Json& data) { data = store.defaults.value_or(Json::object()); }));
  }
  if (command == "keys" || command == "values" || command == "entries") {
    Json list = Json::array();
    for (const auto& [key, value] : store.data.items()) {
      if (command == "keys") list.push_back(key);
      else if (command == "values") list.push_back(value);
      else list.push_back(Json::array({key, value}));
    }
    return list;
  }
  if (command == "length") return Json(store.data.size());
  if (command == "reload") {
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
  auto name = shell::required_string(args, "path");
  if (!name) return make_error(name.error());
  if (auto allowed = check_store_file_name(*name); !allowed) return make_error(allowed.error());

  Store store;
  store.name = *name;
  if (const auto options = args.find("options"); options != args.end() && !options->is_null()) {
    if (!options->is_object()) return make_error("argument options invalide : objet attendu");
    if (const auto defaults = options->find("defaults"); defaults != options->end() && !defaults->is_null()) {
      if (!defaults->is_object()) return make_error("argument options.defaults invalide : objet attendu");
      store.defaults = *defaults;
    }
    if (const auto auto_save = options->find("autoSave"); auto_save != options->end() && !auto_save->is_null()) {
      if (!auto_save->is_boolean()) return make_error("argument options.autoSave invalide : booléen attendu");
      store.auto_save = auto_save->get<bool>();
    }
  }

  Json answer = Json::object();
  for (const auto& [rid, loaded] : stores_) {
    if (loaded.name == store.name) {
      answer["rid"] = rid;
      answer["recovered"] = nullptr;
      return answer;
    }
  }

  auto directory = data_directory_();
  if (!directory) return make_error("dossier de données introuvable : " + directory.error());
  if (auto made = files_.make_directories(*directory); !made) return make_error(made.error());
  store.path = *directory + "/" + store.name;
  auto recovered = read_into(store);
  if (!recovered) return make_error(recovered.error());

  const uint64_t rid = next_rid_++;
  stores_.emplace(rid, std::move(store));
  answer["rid"] = rid;
  answer["recovered"] = std::move(*recovered);
  return answer;
}

Result<StoreService::Store*> StoreService::store_of(const Json& args) {
  const auto rid = args.find("rid");
  if (rid == args.end() || !rid->is_number_unsigned()) return make_error("argument rid absent ou invalide");
  const auto it = stores_.find(rid->get<uint64_t>());
  if (it == stores_.end()) return make_error("stockage inconnu : chargez le fichier d'abord");
  return &it->second;
}

// Reads the file into the store; answers null, or the report of a file that
// could not be used and was moved aside (it is never overwritten).
Result<Json> StoreService::read_into(Store& store) {
  auto content = files_.read_whole_file(store.path);
  std::string reason;
  if (content && !content->has_value()) {
    store.data = store.defaults.value_or(Json::object());
    return Json(nullptr);
  }
  if (content) {
    Json parsed = Json::parse(**content, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
      store.data = std::move(parsed);
      return Json(nullptr);
    }
    reason = parsed.is_discarded() ? "contenu JSON invalide" : "objet JSON attendu";
  } else {
    reason = content.error();
  }

  const std::string kept_as = set_aside_name(store.path);
  if (auto moved = files_.rename_file(store.path, kept_as); !moved) {
    LOG_ERROR(kStoreTarget, "fichier de stockage illisible et impossible à mettre de côté",
              {"file", store.name}, {"err", moved.error()});
    return make_error("le fichier " + store.name + " est illisible (" + reason +
                      ") et n'a pas pu être mis de côté : " + moved.error());
  }
  LOG_WARN(kStoreTarget, "fichier de stockage illisible mis de côté", {"file", store.name},
           {"keptAs", base_name(kept_as)}, {"reason", reason});
  store.data = store.defaults.value_or(Json::object());
  Json report = Json::object();
  report["file"] = store.name;
  report["keptAs"] = base_name(kept_as);
  report["reason"] = reason;
  return report;
}

Status StoreService::save(const Store& store) {
  if (auto directory = data_directory_(); directory) {
    if (auto made = files_.make_directories(*directory); !made) return made;
  }
  return files_.write_file_atomically(store.path, store.data.dump(2), 0600, write_hooks_);
}

Status StoreService::change(Store& store, const std::function<void(Json&)>& apply) {
  Json before = store.data;
  apply(store.data);
  if (!store.auto_save || store.data == before) return {};
  if (auto saved = save(store); !saved) {
    store.data = std::move(before);
    return make_error("enregistrement impossible de " + store.name + " : " + saved.error());
  }
  return {};
}

Status install_store_plugin(shell::PluginRegistry& registry, std::shared_ptr<StoreService> service) {
  for (const auto command : kCommands) {
    auto added = registry.add("store", command,
                              [service](const shell::PluginCall& call) { return service->run(call.command, call.args); });
    if (!added) return added;
  }
  return {};
}

}  // namespace tolvek::plugins
