// The token store over a real Secret Service: a keyring daemon on a private
// session bus (no activation, so a stopped daemon stays stopped), with a
// fresh keyring per test. Skipped when the daemon cannot start here.

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/test_processes.h"
#include "common/log.h"
#include "platform/linux/backends.h"
#include "secret_store/token_store.h"

namespace tolvek::secret_store {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyringPassword = "mot-de-passe-de-test";
const Tokens kSignedIn{"eyJhbGciOiJIUzI1NiJ9.acces-reel.sig", "rafraichissement-reel"};

fs::path make_temp_dir() {
  // mkdtemp writes the final name over the six X characters, so it needs a writable string. On
  // failure the path is empty, which SetUpTestSuite takes as a reason to start no bus.
  std::string pattern = (fs::temp_directory_path() / "tolvek-keyring-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  return made ? fs::path(made) : fs::path();
}

// Asks the bus daemon, not the service, so the question can be put before the keyring is up. A
// failed call counts as not owned.
bool name_has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// One item of the token schema as the keyring holds it.
struct KeyringItem {
  std::string label;
  std::string schema;
  std::string account;
  std::string secret;
};

// Read independently of the store's own code: the whole service, every
// collection, by schema name.
std::vector<KeyringItem> items_in_keyring() {
  std::vector<KeyringItem> out;
  ::SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
  // An unreachable service and a keyring without matching items both give an empty list.
  if (service == nullptr) return out;
  SecretSchema* schema = secret_schema_new("com.velkaro.tolvek.Tokens", SECRET_SCHEMA_NONE, "account",
                                           SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  // An empty attribute table matches items of the schema whatever their account, so an item stored
  // under an unexpected account shows up too.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  // Without SECRET_SEARCH_ALL the search returns only one match and a duplicate would go unseen.
  // Without SECRET_SEARCH_LOAD_SECRETS the items come back without their secrets.
  GList* items = secret_service_search_sync(
      service, schema, attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, nullptr);
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    KeyringItem found;
    gchar* label = secret_item_get_label(item);
    found.label = label ? label : "";
    g_free(label);
    const gchar* schema_name = secret_item_get_schema_name(item);
    found.schema = schema_name ? schema_name : "";
    GHashTable* item_attributes = secret_item_get_attributes(item);
    if (auto* account = static_cast<const char*>(g_hash_table_lookup(item_attributes, "account")))
      found.account = account;
    g_hash_table_unref(item_attributes);
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* data = secret_value_get(value, &length);
      // The length is passed on because a secret is a block of bytes and may hold a NUL.
      found.secret.assign(data, length);
      secret_value_unref(value);
    }
    out.push_back(found);
  }
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  secret_schema_unref(schema);
  g_object_unref(service);
  return out;
}

// One private bus serves the whole suite, while each test starts its own daemon with its own home
// directory. When the bus or the daemon program is missing, address_ stays empty and SetUp skips
// each test instead of failing it.
class SystemKeyring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log::install(log::Filter(log::default_directives()), false);
    // root_ and bus_ are both set before the early return below, because TearDownTestSuite
    // dereferences them in any case.
    root_ = new fs::path(make_temp_dir());
    bus_ = new testing_support::ChildProcess();
    if (root_->empty() || g_find_program_in_path("gnome-keyring-daemon") == nullptr) return;
    const fs::path config = *root_ / "bus.conf";
    // The configuration names no service directories, which is what rules out activation. With
    // unix:dir= the bus picks the socket's name itself, so the address has to be taken from what
    // --print-address writes.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << root_->string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    *address_ =
        bus_->start({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config.string()}, {}, true);
    // Every Secret Service call of this process goes to the private bus.
    if (!address_->empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_->c_str(), 1);
  }

  static void TearDownTestSuite() {
    // The bus stops before its directory goes, since its socket and configuration lie there.
    bus_->stop();
    if (!root_->empty()) fs::remove_all(*root_);
  }

  void SetUp() override {
    if (address_->empty()) GTEST_SKIP() << "no private session bus or no keyring daemon: " << bus_->problem;
    // Named after the running test, so that no test finds keyring files left by another.
    const fs::path home = *root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(home / "data");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    // The temporary stream closes at the end of this statement, so the password is on disk before
    // the shell opens the file. No newline follows it, as that would reach the daemon as part of
    // its input.
    std::ofstream(home / "password") << kKeyringPassword;
    // With exec the daemon takes the place of the shell, so stopping the child stops the daemon
    // itself and not just a parent shell.
    const std::string started =
        keyring_.start({"sh", "-c",
                        "exec gnome-keyring-daemon --foreground --unlock --components=secrets < \"" +
                            (home / "password").string() + "\""},
                       {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                        "XDG_RUNTIME_DIR=" + (home / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + *address_},
                       false);
    if (started.empty()) GTEST_SKIP() << keyring_.problem;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    bool owned = false;
    // A started process does not yet own its bus name. Up to 200 checks with 50 ms between them
    // wait about 10 seconds, after which the test is skipped.
    for (int attempt = 0; attempt < 200 && !owned; ++attempt) {
      owned = name_has_owner(bus, "org.freedesktop.secrets");
      if (!owned) g_usleep(50 * 1000);
    }
    g_object_unref(bus);
    if (!owned) GTEST_SKIP() << "the keyring daemon did not take its name on the bus";
  }

  // Also runs after a skipped SetUp and after the test that stops the daemon itself, so stop() has
  // to accept a child that is not running.
  void TearDown() override { keyring_.stop(); }

  // Locks the default collection, as a screen lock or the user would.
  static bool lock_default_collection() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The alias path leads to whichever collection is the default, so its real name need not be
    // known.
    const char* path = "/org/freedesktop/secrets/aliases/default";
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(@ao)", g_variant_new_objv(&path, 1)), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }

  static inline fs::path* root_ = nullptr;
  static inline testing_support::ChildProcess* bus_ = nullptr;
  // Allocated at static initialisation, so SetUp can ask whether it is empty even when
  // SetUpTestSuite returned early.
  static inline std::string* address_ = new std::string();
  testing_support::ChildProcess keyring_;
  // Built with the fixture and therefore before SetUp starts the daemon, so making it must not
  // need a running keyring.
  std::unique_ptr<platform::SecretService> keyring_service = platform::make_libsecret_service();
};

TEST_F(SystemKeyring, PairSurvivesARestartAndClearRemovesIt) {
  {
    // The block ends this store's life, so what after_restart loads below cannot come from the
    // first store's memory.
    TokenStore store(*keyring_service);
    ASSERT_TRUE(store.store(kSignedIn).ok());
    EXPECT_FALSE(store.memory_only());
  }
  const std::vector<KeyringItem> items = items_in_keyring();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "Velkaro Tolvek");
  EXPECT_EQ(items[0].schema, "com.velkaro.tolvek.Tokens");
  EXPECT_EQ(items[0].account, "default");
  EXPECT_EQ(decode_tokens(items[0].secret), kSignedIn);

  TokenStore after_restart(*keyring_service);
  auto loaded = after_restart.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, kSignedIn);

  ASSERT_TRUE(after_restart.clear().ok());
  EXPECT_TRUE(items_in_keyring().empty());
  EXPECT_EQ(*TokenStore(*keyring_service).load(), std::nullopt);
}

TEST_F(SystemKeyring, StoringAgainKeepsOneItem) {
  TokenStore store(*keyring_service);
  ASSERT_TRUE(store.store({"premier", "r1"}).ok());
  // Both pairs go under the same account, so the second must replace the first. A second item
  // would make the size 2.
  ASSERT_TRUE(store.store(kSignedIn).ok());
  const std::vector<KeyringItem> items = items_in_keyring();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(decode_tokens(items[0].secret), kSignedIn);
}

TEST_F(SystemKeyring, LockedCollectionFallsBackToMemoryWithoutAPrompt) {
  // Locked before the store exists, so its first call already meets the locked collection. store()
  // still answers ok, and memory_only() is what tells that the pair was not saved.
  ASSERT_TRUE(lock_default_collection());
  TokenStore store(*keyring_service);
  ASSERT_TRUE(store.store(kSignedIn).ok());
  EXPECT_TRUE(store.memory_only());
  EXPECT_EQ(*store.load(), kSignedIn);
}

TEST_F(SystemKeyring, StoppedDaemonFallsBackToMemory) {
  // SetUp has already seen the name on the bus, so from here the bus works but the service is
  // gone. A load then answers ok with no pair, not an error.
  keyring_.stop();
  TokenStore store(*keyring_service);
  EXPECT_EQ(*store.load(), std::nullopt);
  ASSERT_TRUE(store.store(kSignedIn).ok());
  EXPECT_TRUE(store.memory_only());
  EXPECT_EQ(*store.load(), kSignedIn);
}

}  // namespace
}  // namespace tolvek::secret_store
