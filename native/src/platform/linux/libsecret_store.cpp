// The Secret Service of the session bus, through libsecret, in the default
// collection. Each call opens its own connection to the service (a daemon
// that restarted is found again) and is cancelled when its time is up. No
// call ever shows a prompt: a locked collection is unlocked only when the
// service can do it without asking the user.

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/linux/backends.h"
#include "platform/secret_service.h"

namespace tolvek::platform {
namespace {

// Looks up, stores and deletes secrets in the default collection through blocking libsecret and
// D-Bus calls. Each operation starts a Deadline, opens the collection under it, unlocking it if
// need be, then searches or writes, and stops at the first outcome other than done. The blocking
// calls share the Deadline's cancellable, so all steps of one operation together get five seconds,
// not five each. Failed calls go through outcome_of, which sorts them into unavailable or failed.
constexpr std::chrono::seconds kCallTimeout{5};
constexpr const char* kDefaultAlias = "default";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
// The Secret Service returns this object path in place of a prompt when none is needed.
constexpr const char* kNoPrompt = "/";

// g_object_unref does not accept null; unique_ptr calls its deleter only for a non-null pointer,
// so empty holders are fine.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Frees the list nodes and also drops the reference each node holds on its item.
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct SchemaUnref {
  void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Table = std::unique_ptr<GHashTable, TableUnref>;

// Collects the GError of one call.
class GErrorSlot {
 public:
  ~GErrorSlot() { g_clear_error(&error_); }
  // GLib expects the slot to be null on entry, so one slot may serve several calls in a row only
  // while none of them has failed.
  GError** out() { return &error_; }
  const GError* get() const { return error_; }
  std::string text() const { return error_ ? error_->message : "erreur inconnue"; }

 private:
  GError* error_ = nullptr;
};

// Cancels everything the operation still waits for once its time is up.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds budget)
      : cancellable_(g_cancellable_new()), watchdog_([this, budget] {
          std::unique_lock lock(mutex_);
          // The predicate is tested under the lock before the first wait, so a destructor that ran
          // earlier is not missed, and a spurious wakeup does not cancel. A false result means the
          // budget ran out with the operation still going.
          if (!finished_cv_.wait_for(lock, budget, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
        }) {}
  // The watchdog thread holds this object's address, so the object must stay where it was built.
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    {
      // Setting the flag under the mutex keeps the watchdog from testing it, finding it false and
      // falling asleep just after the notification.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    finished_cv_.notify_one();
    // The watchdog may be about to cancel, so it has to end before the cancellable is released.
    watchdog_.join();
    g_object_unref(cancellable_);
  }

  GCancellable* cancellable() const { return cancellable_; }
  bool expired() const { return g_cancellable_is_cancelled(cancellable_); }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool finished_ = false;
  std::thread watchdog_;  // last: it uses the members above
};

SecretOutcome unavailable(std::string detail) { return {SecretCall::unavailable, std::move(detail)}; }

// Errors of the bus itself (nobody owns the name, the daemon cannot be
// started, the connection is gone) and a locked item mean that no usable
// service answered; anything else is the service refusing.
bool means_unavailable(const GError* error) {
  // A call that failed without giving an error is thus reported as failed, with the text for an
  // unknown error.
  if (error == nullptr) return false;
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_IS_LOCKED;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_NO_NETWORK:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      // G_DBUS_ERROR_ACCESS_DENIED, for example, ends here and becomes failed in outcome_of.
      return false;
  }
}

SecretOutcome outcome_of(const GErrorSlot& error, const Deadline& deadline, std::string_view step) {
  // Tested before the error itself, which after a timeout would typically say only that the
  // operation was cancelled. A search that runs out of time gives "recherche : pas de réponse en 5
  // s".
  if (deadline.expired())
    return unavailable(fmt::format("{} : pas de réponse en {} s", step, kCallTimeout.count()));
  const SecretCall call = means_unavailable(error.get()) ? SecretCall::unavailable : SecretCall::failed;
  return {call, fmt::format("{} : {}", step, error.text())};
}

std::unique_ptr<SecretSchema, SchemaUnref> schema_of(const SecretItemSpec& item) {
  // Created without destroy functions, here and in attributes_of, so releasing the table leaves
  // the strings of the item alone.
  Table types(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : item.attributes)
    g_hash_table_insert(types.get(), const_cast<char*>(name.c_str()), GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
  return std::unique_ptr<SecretSchema, SchemaUnref>(
      secret_schema_newv(item.schema.c_str(), SECRET_SCHEMA_NONE, types.get()));
}

// Borrows the strings of the item description: the table must not outlive `item`.
Table attributes_of(const SecretItemSpec& item) {
  Table attributes(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : item.attributes)
    g_hash_table_insert(attributes.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
  return attributes;
}

// Asks the service to unlock without a prompt; a service that would need one
// has its prompt dismissed at once and counts as unavailable.
SecretOutcome unlock_without_prompt(::SecretService* service, SecretCollection* collection, const Deadline& deadline) {
  GDBusProxy* proxy = G_DBUS_PROXY(service);
  const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
  GErrorSlot error;
  // Calls the D-Bus method directly, since libsecret's own unlock function would show the prompt.
  // The timeout of -1 means the proxy's default; the deadline's cancellable can end the wait
  // sooner.
  GVariant* reply = g_dbus_proxy_call_sync(proxy, "Unlock", g_variant_new("(@ao)", g_variant_new_objv(&path, 1)),
                                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, deadline.cancellable(), error.out());
  if (reply == nullptr) return outcome_of(error, deadline, "déverrouillage");
  GVariant* unlocked = nullptr;
  const char* prompt = nullptr;
  // "@ao" hands over a new reference, released below, while "&o" only borrows the path from the
  // reply. The prompt path may therefore be used only until the reply is released.
  g_variant_get(reply, "(@ao&o)", &unlocked, &prompt);
  const bool needs_prompt = g_strcmp0(prompt, kNoPrompt) != 0;
  if (needs_prompt) {
    // The result of the dismissal is ignored, because the outcome is unavailable either way.
    g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), prompt,
                                kPromptInterface, "Dismiss", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                deadline.cancellable(), nullptr);
  }
  g_variant_unref(unlocked);
  g_variant_unref(reply);
  if (needs_prompt)
    return unavailable("collection par défaut verrouillée : seul l'utilisateur peut la déverrouiller");
  return {};
}

// The service and its default collection, unlocked, for one operation.
struct Opened {
  SecretOutcome outcome;
  // Declared before the collection, so it is destroyed after it.
  GObjectPtr<::SecretService> service;
  GObjectPtr<SecretCollection> collection;
};

Opened open_default_collection(const Deadline& deadline) {
  Opened opened;
  GErrorSlot error;
  opened.service.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                deadline.cancellable(), error.out()));
  if (!opened.service) {
    // Whatever keeps the service from opening, there is no service to use.
    opened.outcome = outcome_of(error, deadline, "ouverture du service");
    opened.outcome.call = SecretCall::unavailable;
    return opened;
  }
  opened.collection.reset(secret_collection_for_alias_sync(opened.service.get(), kDefaultAlias,
                                                           SECRET_COLLECTION_NONE, deadline.cancellable(),
                                                           error.out()));
  // A null collection without an error means that no collection has the alias; with an error, the
  // call itself went wrong.
  if (!opened.collection) {
    opened.outcome = error.get() ? outcome_of(error, deadline, "collection par défaut")
                                 : unavailable("aucune collection par défaut (en créer une demande l'utilisateur)");
    // Replaces a possible failed from outcome_of: without a default collection there is nothing to
    // work on.
    opened.outcome.call = SecretCall::unavailable;
    return opened;
  }
  // A failed unlock still returns both objects, so callers must test the outcome and not the
  // pointers.
  if (secret_collection_get_locked(opened.collection.get()))
    opened.outcome = unlock_without_prompt(opened.service.get(), opened.collection.get(), deadline);
  return opened;
}

struct Search {
  SecretOutcome outcome;
  ItemList items;
};

Search search(SecretCollection* collection, const SecretItemSpec& item, SecretSearchFlags flags,
              const Deadline& deadline) {
  const auto schema = schema_of(item);
  const Table attributes = attributes_of(item);
  GErrorSlot error;
  Search found;
  // Without SECRET_SEARCH_ALL only one match would come back, and lookup could not compare dates
  // nor remove delete duplicates.
  found.items.reset(secret_collection_search_sync(collection, schema.get(), attributes.get(),
                                                  static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL),
                                                  deadline.cancellable(), error.out()));
  // An empty list is a null pointer as well, so only the error tells a failed search from one
  // without matches.
  if (error.get()) found.outcome = outcome_of(error, deadline, "recherche");
  return found;
}

class LibsecretService : public SecretService {
 public:
  SecretLookup lookup(const SecretItemSpec& item) override {
    const Deadline deadline(kCallTimeout);
    Opened opened = open_default_collection(deadline);
    if (opened.outcome.call != SecretCall::done) return {opened.outcome, std::nullopt};
    Search found = search(opened.collection.get(), item, SECRET_SEARCH_LOAD_SECRETS, deadline);
    if (found.outcome.call != SecretCall::done) return {found.outcome, std::nullopt};
    // Only one item is ever written; should several exist, the newest counts.
    SecretItem* newest = nullptr;
    for (GList* node = found.items.get(); node != nullptr; node = node->next) {
      auto* candidate = static_cast<SecretItem*>(node->data);
      // The strict comparison keeps the first of equals: with times 10, 20 and 20, the second item
      // is chosen.
      if (newest == nullptr || secret_item_get_modified(candidate) > secret_item_get_modified(newest))
        newest = candidate;
    }
    // No match is a success without a value, which callers can tell from a stored empty secret.
    if (newest == nullptr) return {};
    // Null when the search could not load the secret, as happens with a locked item.
    std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(newest));
    if (!value) return {unavailable("élément verrouillé"), std::nullopt};
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    // The explicit length keeps embedded zero bytes, and the copy is made before the value is
    // released.
    return {{}, std::string(data, length)};
  }

  SecretOutcome store(const SecretItemSpec& item, std::string_view secret) override {
    const Deadline deadline(kCallTimeout);
    Opened opened = open_default_collection(deadline);
    if (opened.outcome.call != SecretCall::done) return opened.outcome;
    const auto schema = schema_of(item);
    const Table attributes = attributes_of(item);
    // The size is passed because a string_view need not end in a zero byte.
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GErrorSlot error;
    // SECRET_ITEM_CREATE_REPLACE overwrites an item with the same attributes instead of adding a
    // second one beside it.
    GObjectPtr<SecretItem> created(secret_item_create_sync(opened.collection.get(), schema.get(), attributes.get(),
                                                           item.label.c_str(), value.get(),
                                                           SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(),
                                                           error.out()));
    if (!created) return outcome_of(error, deadline, "enregistrement");
    return {};
  }

  SecretOutcome remove(const SecretItemSpec& item) override {
    const Deadline deadline(kCallTimeout);
    Opened opened = open_default_collection(deadline);
    if (opened.outcome.call != SecretCall::done) return opened.outcome;
    // The secrets are not loaded, as deleting needs only the items.
    Search found = search(opened.collection.get(), item, SECRET_SEARCH_NONE, deadline);
    if (found.outcome.call != SecretCall::done) return found.outcome;
    // Deletes every match and stops at the first failure without undoing earlier deletions: if the
    // second of three fails, the first is gone and the third remains. With no match the loop does
    // not run and the removal succeeds.
    for (GList* node = found.items.get(); node != nullptr; node = node->next) {
      GErrorSlot error;
      if (!secret_item_delete_sync(static_cast<SecretItem*>(node->data), deadline.cancellable(), error.out()))
        return outcome_of(error, deadline, "suppression");
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<SecretService> make_libsecret_service() { return std::make_unique<LibsecretService>(); }

}  // namespace tolvek::platform
