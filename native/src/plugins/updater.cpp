/*
 * Finds, downloads, verifies and installs a newer version of the executable. start() checks a
 * page's request, then runs the work on another thread that reports over the page's channel.
 * check() files an update under a rid in pending_, download() adds the bytes to that entry, and
 * install() verifies them and replaces the executable, so the calls must come in that order.
 * mutex_ guards the pending updates and is not held during network transfers; transferring_ admits
 * one download or install at a time.
 */
#include "plugins/updater.h"

#include <thread>

#include "common/args.h"
#include "common/log.h"
#include "common/thread_name.h"
#include "plugins/minisign.h"
#include "plugins/update_file.h"
#include "shell/events.h"

namespace tolvek::plugins {

namespace {

using shell::Json;

constexpr std::string_view kUpdaterTarget = "velkaro_tolvek_lib::updater";
constexpr size_t kFeedLimit = 1024 * 1024;
// The whole file is held in memory up to this size, as the signature is checked before anything is
// written.
constexpr size_t kFileLimit = 512 * 1024 * 1024;
// Five redirects allow six requests in all, the first address included.
constexpr int kMaxRedirects = 5;
constexpr std::string_view kRefused = "Mise à jour refusée : ";

// Clears the flag when the transfer that set it ends, however it ends.
class TransferSlot {
 public:
  // exchange() sets the flag and gives its former value: false means this slot took it, true that
  // another transfer holds it. The destructor leaves the flag alone in the second case, or a
  // refused call would release the running transfer's slot.
  explicit TransferSlot(std::atomic<bool>& flag) : flag_(flag), taken_(!flag.exchange(true)) {}
  ~TransferSlot() {
    if (taken_) flag_ = false;
  }
  TransferSlot(const TransferSlot&) = delete;
  TransferSlot& operator=(const TransferSlot&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

// Without data the "data" field is left out, as in "Finished"; a null answer still has the field,
// set to null.
Json channel_message(std::string_view event, std::optional<Json> data = std::nullopt) {
  Json message = Json::object();
  message["event"] = event;
  if (data) message["data"] = std::move(*data);
  return message;
}

// The executable being replaced stays beside the new one until the new one
// has started. A copy already there is kept: the executable in place then
// was installed but never started, and the copy is the last that did.
Status keep_rollback_copy(platform::Files& files, const std::string& target, unsigned mode) {
  const std::string rollback = update_rollback_path(target);
  auto kind = files.file_kind(rollback);
  if (!kind) return make_error(kind.error());
  if (*kind == platform::FileKind::Regular) return {};
  // A link or folder under the rollback name stops the installation instead of being replaced.
  if (*kind != platform::FileKind::Absent) return make_error(rollback + " n'est pas un fichier ordinaire");
  auto current = files.read_regular_file(target);
  if (!current) return make_error(current.error());
  if (!current->has_value()) return {};  // nothing to keep
  return files.write_file_atomically(rollback, **current, mode);
}

}  // namespace

UpdaterDeps updater_deps(platform::Files& files, HttpClientFactory make_client) {
  UpdaterDeps deps;
  deps.make_client = [make_client = std::move(make_client)] {
    return make_client({.timeout_seconds = 30, .user_agent = "velkaro-tolvek-updater"});
  };
  // Captures the Files object by reference, so it must outlive these dependencies.
  deps.install_target = [&files] { return files.current_executable_path(); };
  deps.spawn = [](std::function<void()> job) {
    // Detached, so nobody waits for the job: it has to own or keep alive what it uses.
    std::thread([job = std::move(job)] {
      set_current_thread_name("tolvek-updater");
      job();
    }).detach();
  };
  return deps;
}

UpdaterService::UpdaterService(SettingsSource settings, platform::Files& files, UpdaterDeps deps)
    : settings_(std::move(settings)), files_(files), deps_(std::move(deps)) {}

// Follows redirects itself, one request per pass of the loop, and collects the body under `limit`.
// An empty string stands for HTTP 204, and also for a 200 without content.
Result<std::string> UpdaterService::fetch(const std::string& first_url, size_t limit, const UpdateProgress* progress) {
  auto client = deps_.make_client();
  std::string url = first_url;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    // Runs for each hop, so a redirect cannot lead to an address that would be refused as a first
    // one.
    if (auto allowed = check_update_address(url); !allowed) return make_error(allowed.error());
    std::string body;
    bool too_large = false;
    platform::HttpSink sink;
    sink.on_head = [&](const platform::HttpHead& head) {
      // The bodies of redirects and errors are not collected, and progress does not start for
      // them; their status is handled after get().
      if (head.status != 200) return false;
      if (head.content_length && *head.content_length > limit) {
        too_large = true;
        return false;
      }
      if (progress && progress->started) progress->started(head.content_length);
      return true;
    };
    sink.on_chunk = [&](std::span<const uint8_t> chunk) {
      // The announced length may be missing or wrong, so the bytes received are counted too. With
      // the feed's limit of 1048576, 1048000 bytes held plus a chunk of 600 is refused, while
      // exactly 1048576 in total passes.
      if (body.size() + chunk.size() > limit) {
        too_large = true;
        return false;
      }
      body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
      if (progress && progress->chunk) progress->chunk(chunk.size());
      return true;
    };
    auto head = client->get(url, sink);
    // Tested before the result of get(), so an oversized file gets its own message whatever get()
    // answers for a transfer the sink stopped.
    if (too_large) return make_error("fichier de mise à jour trop volumineux");
    if (!head) return make_error("téléchargement impossible : " + head.error());
    if (head->status >= 300 && head->status < 400) {
      auto next = resolve_redirect(url, head->location);
      if (!next) return make_error(next.error());
      url = std::move(*next);
      continue;
    }
    if (head->status == 204) return std::string();
    if (head->status != 200)
      return make_error("le serveur des mises à jour a répondu HTTP " + std::to_string(head->status));
    return body;
  }
  return make_error("trop de redirections vers la mise à jour");
}

// Tries the endpoints in order until one delivers a feed. Answers null when there is nothing
// newer, otherwise the update's details with the rid that download and install need.
Result<Json> UpdaterService::check() {
  auto settings = settings_();
  if (!settings) return make_error(settings.error());
  auto current = parse_semantic_version(settings->current_version);
  if (!current) return make_error(current.error());
  if (settings->endpoints.empty()) return make_error("aucune adresse de mise à jour n'est configurée");

  std::string last_error;
  for (const auto& endpoint : settings->endpoints) {
    auto feed = fetch(endpoint, kFeedLimit, nullptr);
    if (!feed) {
      last_error = feed.error();
      // Only a failed fetch leads to the next endpoint. A feed that was fetched settles the check,
      // even when it cannot be read or offers nothing newer.
      continue;
    }
    // 204: nothing published.
    if (feed->empty()) return Json(nullptr);
    auto update = read_update_feed(*feed, *current);
    if (!update) return make_error(update.error());
    if (!update->has_value()) {
      LOG_INFO(kUpdaterTarget, "aucune version plus récente", {"current", settings->current_version});
      return Json(nullptr);
    }
    FeedUpdate found = std::move(**update);
    LOG_INFO(kUpdaterTarget, "version plus récente disponible", {"version", found.version});
    Json answer = Json::object();
    std::lock_guard lock(mutex_);
    const uint64_t rid = next_rid_++;
    answer["rid"] = rid;
    answer["available"] = true;
    answer["currentVersion"] = settings->current_version;
    answer["version"] = found.version;
    answer["date"] = found.date.empty() ? Json(nullptr) : Json(found.date);
    answer["body"] = found.body;
    // Moves `found` away, so the answer has to be filled in before. The empty second field means
    // not downloaded yet. Earlier entries stay, so their rids remain usable.
    pending_[rid] = Pending{std::move(found), std::nullopt};
    return answer;
  }
  return make_error("vérification des mises à jour impossible : " + last_error);
}

// Answers a copy, so the caller can go on without holding the lock.
Result<FeedUpdate> UpdaterService::pending_update(uint64_t rid) {
  std::lock_guard lock(mutex_);
  const auto it = pending_.find(rid);
  if (it == pending_.end()) return make_error("mise à jour inconnue : vérifiez d'abord les mises à jour");
  return it->second.update;
}

Status UpdaterService::refuse_without_key(const UpdaterSettings& settings) const {
  if (settings.pubkey.empty())
    return make_error(std::string(kRefused) +
                      "cette version de l'application n'a pas de clé de vérification des mises à jour");
  return {};
}

Status UpdaterService::download(uint64_t rid, const UpdateProgress& progress) {
  TransferSlot slot(transferring_);
  if (!slot.taken()) return make_error("une mise à jour est déjà en cours");
  auto settings = settings_();
  if (!settings) return make_error(settings.error());
  // Checked before the transfer, so no file is fetched that install() would have to refuse for
  // want of a key.
  if (auto keyed = refuse_without_key(*settings); !keyed) return keyed;
  auto update = pending_update(rid);
  if (!update) return make_error(update.error());
  // Runs without the lock, so a check can file its result while a long download goes on.
  auto file = fetch(update->url, kFileLimit, &progress);
  if (!file) return make_error(file.error());
  // Marks the end of the transfer, not of the command. The slot is still held here, so an install
  // sent at this point can be told that an update is in progress; the "Answer" message comes after
  // the slot is free.
  if (progress.finished) progress.finished();
  std::lock_guard lock(mutex_);
  // Looked up again because the lock was released during the transfer.
  const auto it = pending_.find(rid);
  if (it == pending_.end()) return make_error("mise à jour inconnue : vérifiez d'abord les mises à jour");
  // Replaces the file of an earlier download. Nothing is verified at this stage; install() does
  // that.
  it->second.file = std::move(*file);
  return {};
}

Status UpdaterService::install(uint64_t rid) {
  TransferSlot slot(transferring_);
  if (!slot.taken()) return make_error("une mise à jour est déjà en cours");
  auto settings = settings_();
  if (!settings) return make_error(settings.error());
  if (auto keyed = refuse_without_key(*settings); !keyed) return keyed;

  // A copy, file included, so the slow checks and the write run without the lock.
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    const auto it = pending_.find(rid);
    if (it == pending_.end()) return make_error("mise à jour inconnue : vérifiez d'abord les mises à jour");
    if (!it->second.file) return make_error("la mise à jour n'a pas encore été téléchargée");
    pending = it->second;
  }
  // For failures of the update itself. The entry stays without its file, so the same rid can be
  // downloaded again. Failures to write or to find the target use a plain error instead and keep
  // the file for another try.
  const auto refuse = [&](const std::string& reason) -> Status {
    {
      // A refused file is never installed later: it goes now.
      std::lock_guard lock(mutex_);
      if (const auto it = pending_.find(rid); it != pending_.end()) it->second.file.reset();
    }
    LOG_WARN(kUpdaterTarget, "installation refusée", {"version", pending.update.version}, {"reason", reason});
    return make_error(std::string(kRefused) + reason);
  };

  auto current = parse_semantic_version(settings->current_version);
  auto offered = parse_semantic_version(pending.update.version);
  if (!current || !offered) return refuse(!current ? current.error() : offered.error());
  // An equal version is refused as well: 0.4.0 offered over 0.4.0 compares as 0.
  if (compare_versions(*offered, *current) <= 0)
    return refuse("la version " + pending.update.version + " n'est pas plus récente que la version installée (" +
                  settings->current_version + ")");

  auto key = decode_minisign_public_key_setting(settings->pubkey);
  if (!key) return refuse(key.error());
  const auto& bytes = *pending.file;
  // A view of the local copy, the same bytes that are written to disk below: what was verified is
  // what gets installed.
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Comes before the binding check, because the trusted comment can be relied on only once its
  // signature has been checked.
  auto trusted_comment = verify_minisign(file, pending.update.signature, *key);
  if (!trusted_comment) return refuse(trusted_comment.error());
  // Any file the key ever signed passes the signature check: only the
  // signed comment says which version, for which platform, it is.
  if (auto bound = check_update_binding(*trusted_comment, pending.update.version, kUpdateTarget); !bound)
    return refuse(bound.error());
  if (auto runnable = check_linux_executable(file); !runnable) return refuse(runnable.error());

  auto target = deps_.install_target();
  if (!target) return make_error("installation impossible : " + target.error());
  // When the mode cannot be read, 0755 is used so that both the new executable and the rollback
  // copy can be started.
  auto mode = files_.file_mode(*target);
  // Made before the executable is replaced: if the copy fails, the installed one has not been
  // touched.
  if (auto kept = keep_rollback_copy(files_, *target, mode ? *mode : 0755); !kept)
    return make_error("installation impossible : " + kept.error());
  if (auto written = files_.write_file_atomically(*target, bytes, mode ? *mode : 0755); !written)
    return make_error("installation impossible : " + written.error());
  {
    std::lock_guard lock(mutex_);
    // Dropped only after a successful write; a second install with the same rid answers that the
    // update is unknown.
    pending_.erase(rid);
  }
  LOG_INFO(kUpdaterTarget, "mise à jour installée", {"version", pending.update.version});
  return {};
}

// Each step takes the transfer slot and frees it on return; holding it here as well would make
// both refuse. If another transfer gets in between, install() answers that one is in progress and
// the downloaded file stays.
Status UpdaterService::download_and_install(uint64_t rid, const UpdateProgress& progress) {
  if (auto downloaded = download(rid, progress); !downloaded) return downloaded;
  return install(rid);
}

// Answers null as soon as the job is handed over; the result follows on the channel. Wrong
// arguments are answered directly, before any job exists.
Result<Json> UpdaterService::start(std::string_view command, const Json& args, std::string label, shell::App& app) {
  const auto reader = arg::Reader::for_shell(args);
  auto channel = reader.required<std::string>("onEvent", shell::as_event_name);
  if (!channel) return make_error(channel.error());
  // The outcome of an update is the host's to report: on any other channel
  // another page could emit a false one.
  if (!channel->starts_with(shell::kUpdaterChannelPrefix) || *channel == shell::kUpdaterChannelPrefix)
    return make_error("argument onEvent invalide : canal « " + std::string(shell::kUpdaterChannelPrefix) +
                      "… » attendu");
  std::optional<uint64_t> rid;
  if (command != "check") {
    auto given = reader.u64("rid");
    if (!given) return make_error(given.error());
    // Lets an unknown rid fail in the direct answer. The job looks the rid up again, as the entry
    // may be gone by then.
    if (auto known = pending_update(*given); !known) return make_error(known.error());
    rid = *given;
  }

  // Keeps the service alive until the job ends; this requires that a shared_ptr owns the service.
  auto self = shared_from_this();
  deps_.spawn([self, job = std::string(command), rid, label = std::move(label), channel = *channel, &app] {
    // The result of the emit is dropped, so a page that cannot be reached does not stop the
    // operation.
    const auto send = [&](const Json& message) { (void)app.emit_to(label, channel, message); };
    UpdateProgress progress;
    progress.started = [&](std::optional<uint64_t> length) {
      // contentLength is null when the server announced no length.
      send(channel_message("Started", Json{{"contentLength", length ? Json(*length) : Json(nullptr)}}));
    };
    // The size of this piece, not a running total: the page has to add them up.
    progress.chunk = [&](uint64_t length) { send(channel_message("Progress", Json{{"chunkLength", length}})); };
    progress.finished = [&] { send(channel_message("Finished")); };

    Result<Json> outcome = Json(nullptr);
    if (job == "check") {
      outcome = self->check();
    } else {
      // Any other name runs both steps; among the registered commands that is
      // download_and_install.
      Status status = job == "download"  ? self->download(*rid, progress)
                      : job == "install" ? self->install(*rid)
                                         : self->download_and_install(*rid, progress);
      if (!status) outcome = make_error(status.error());
    }
    // One message, "Answer" or "Error", closes each job. After a successful download or install
    // the answer is null.
    if (outcome) {
      send(channel_message("Answer", std::move(*outcome)));
    } else {
      LOG_WARN(kUpdaterTarget, "opération de mise à jour en échec", {"command", job}, {"err", outcome.error()});
      send(channel_message("Error", Json(outcome.error())));
    }
  });
  return Json(nullptr);
}

std::string update_rollback_path(const std::string& executable) { return executable + ".rollback"; }

// A missing copy counts as success, so calling this again does no harm. Once the copy is gone, the
// next installation can keep a new one, since keep_rollback_copy() leaves an existing copy as it
// is.
Status remove_update_rollback(platform::Files& files, const std::string& executable) {
  const std::string rollback = update_rollback_path(executable);
  auto kind = files.file_kind(rollback);
  if (!kind) return make_error(kind.error());
  if (*kind == platform::FileKind::Absent) return {};
  if (auto removed = files.remove_file(rollback); !removed) {
    LOG_WARN(kUpdaterTarget, "copie de secours de la version précédente non supprimée", {"err", removed.error()});
    return removed;
  }
  LOG_INFO(kUpdaterTarget, "copie de secours de la version précédente supprimée");
  return {};
}

Status install_updater_plugin(shell::PluginRegistry& registry, std::shared_ptr<UpdaterService> service) {
  shell::PluginTable table;
  for (const std::string_view command : {"check", "download", "install", "download_and_install"}) {
    table.push_back({command, [service](const shell::PluginCall& call) {
                       return service->start(call.command, call.args, std::string(call.caller.label), call.app);
                     }});
  }
  return registry.add_table("updater", std::move(table));
}

}  // namespace tolvek::plugins
