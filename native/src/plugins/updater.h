#pragma once
// The updater plugin: checks the feed, downloads the newer executable,
// verifies it against the built-in minisign key, checks that the signature
// names the version and platform the feed announces (update_file.h) and
// that it is an executable for this machine, and puts it in place of the
// running one, keeping the one it replaces until the new one has started.
//
// Commands ("plugin:updater|…") never hold the event loop: each starts its
// work on a thread of its own, answers null at once, and reports on the
// page's channel, an event name given as `onEvent` and sent to the calling
// window only:
//   {"event": "Started",  "data": {"contentLength": n | null}}
//   {"event": "Progress", "data": {"chunkLength": n}}
//   {"event": "Finished"}                       (the download is complete)
//   {"event": "Answer",   "data": value}        (last: the command's answer)
//   {"event": "Error",    "data": "texte"}      (last: the command failed)
// check {onEvent} answers null (no newer version) or
//   {rid, available, currentVersion, version, date, body};
// download / install / download_and_install {rid, onEvent} answer null.
// install uses the file that download fetched for the same rid.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "plugins/updater_feed.h"
#include "shell/app.h"
#include "shell/bridge.h"

namespace tolvek::plugins {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public-key file; empty: no install
  std::string current_version;
};

struct UpdaterDeps {
  std::function<std::unique_ptr<platform::HttpClient>()> make_client;
  // Where the new executable goes: the running executable's path.
  std::function<Result<std::string>()> install_target;
  // Runs a job away from the main thread.
  std::function<void(std::function<void()>)> spawn;
};
using HttpClientFactory =
    std::function<std::unique_ptr<platform::HttpClient>(const platform::HttpClientOptions& options)>;
// The application's: a client of `make_client` per transfer, the running
// executable of `files`, a detached thread per job.
UpdaterDeps updater_deps(platform::Files& files, HttpClientFactory make_client);

struct UpdateProgress {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(uint64_t chunk_length)> chunk;
  std::function<void()> finished;
};

class UpdaterService : public std::enable_shared_from_this<UpdaterService> {
 public:
  using SettingsSource = std::function<Result<UpdaterSettings>()>;
  // `files` writes the new executable over the install target.
  UpdaterService(SettingsSource settings, platform::Files& files, UpdaterDeps deps);

  // The blocking operations, on the calling thread.
  Result<shell::Json> check();
  Status download(uint64_t rid, const UpdateProgress& progress);
  Status install(uint64_t rid);
  Status download_and_install(uint64_t rid, const UpdateProgress& progress);

  // A command from a page: validates, starts the job, answers null.
  Result<shell::Json> start(std::string_view command, const shell::Json& args, std::string label, shell::App& app);

 private:
  struct Pending {
    FeedUpdate update;
    std::optional<std::string> file;  // downloaded, not yet verified
  };
  Result<std::string> fetch(const std::string& url, size_t limit, const UpdateProgress* progress);
  Result<FeedUpdate> pending_update(uint64_t rid);
  Status refuse_without_key(const UpdaterSettings& settings) const;

  SettingsSource settings_;
  platform::Files& files_;
  UpdaterDeps deps_;
  std::mutex mutex_;
  std::map<uint64_t, Pending> pending_;
  uint64_t next_rid_ = 1;
  std::atomic<bool> transferring_{false};
};

Status install_updater_plugin(shell::PluginRegistry& registry, std::shared_ptr<UpdaterService> service);

// Installing keeps the executable it replaces beside it under this name, so
// that an update which does not start can be undone by moving the copy back
// (by hand: nothing restores it by itself).
std::string update_rollback_path(const std::string& executable);
// Called once the application has started: the executable in place works,
// and the copy of the one before it goes. No copy: nothing to do.
Status remove_update_rollback(platform::Files& files, const std::string& executable);

}  // namespace tolvek::plugins
