#pragma once
// The key-value store plugin: JSON files of string keys in a folder of
// their own inside the application's data directory (never beside the web
// view's data, which shares that directory), one in-memory store per file.
//
// Commands ("plugin:store|…"), arguments and answers:
//   load      {path, options?: {defaults?, autoSave?}} -> {rid, recovered}
//   get_store {path} -> rid, or null when the file is not loaded
//   get       {rid, key} -> {exists, value}
//   set       {rid, key, value} -> null
//   has       {rid, key} -> bool          delete {rid, key} -> bool (was there)
//   clear     {rid} -> null               reset  {rid} -> null (back to defaults)
//   keys / values / entries / length {rid}
//   reload    {rid} -> {recovered}        save   {rid} -> null
// `recovered` is null, or {file, keptAs, reason} when the file on disk could
// not be read and was moved aside under `keptAs` before a fresh store
// replaced it. With autoSave (the default) every change is on disk before
// its command answers; a change that cannot be saved is undone and answers
// the error.
//
// Thread-safe (one lock around every command).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/files.h"
#include "shell/app.h"
#include "shell/bridge.h"

namespace tolvek::plugins {

inline constexpr std::string_view kApplicationDirectoryName = "com.velkaro.tolvek";
inline constexpr std::string_view kStoreFolderName = "key-value-store";

// A store's file name: letters, digits, ".", "_" and "-" (ASCII), then
// ".json"; not only dots before it.
Status check_store_file_name(std::string_view name);

// $XDG_DATA_HOME/com.velkaro.tolvek (or ~/.local/share/…).
Result<std::string> application_data_directory(platform::Files& files);

class StoreService {
 public:
  using DirectorySource = std::function<Result<std::string>()>;

  // Without a data directory source: application_data_directory(files).
  explicit StoreService(platform::Files& files, DirectorySource data_directory = {},
                        platform::AtomicWriteHooks write_hooks = {});

  Result<shell::Json> run(std::string_view command, const shell::Json& args);

 private:
  struct Store {
    std::string name;
    std::string path;
    shell::Json data;  // an object
    std::optional<shell::Json> defaults;
    bool auto_save = true;
  };

  Result<shell::Json> load(const shell::Json& args);
  // The store's folder, made when missing; the first call also moves the
  // store files an earlier build left in the data directory.
  Result<std::string> store_directory();
  Result<Store*> store_of(const shell::Json& args);
  Result<shell::Json> read_into(Store& store);
  Status save(const Store& store);
  // Applies `change` to the store's data; saves when auto-saving and the
  // data changed, undoing the change when the save fails.
  Status change(Store& store, const std::function<void(shell::Json&)>& change);

  platform::Files& files_;
  DirectorySource data_directory_;
  platform::AtomicWriteHooks write_hooks_;
  std::mutex mutex_;
  std::map<uint64_t, Store> stores_;
  uint64_t next_rid_ = 1;
  bool moved_earlier_files_ = false;
};

Status install_store_plugin(shell::PluginRegistry& registry, std::shared_ptr<StoreService> service);

}  // namespace tolvek::plugins
