#include "plugins/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <span>

#include "platform/fake/fake_app.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_http.h"
#include "plugins/minisign.h"
#include "plugins/update_file.h"
#include "plugins/updater_feed.h"
#include "updater_test_support.h"

namespace tolvek::plugins {
namespace {

using shell::Json;
using testing_support::SigningKeys;

constexpr const char* kFeedUrl = "https://releases.test/tolvek/latest.json";
constexpr const char* kFileUrl = "https://releases.test/tolvek/velkaro-tolvek-0.4.0";
constexpr const char* kOldExecutable = "#!/bin/sh\necho 0.3.0\n";

// ---------------------------------------------------------------- versions

TEST(UpdaterVersionTest, PrecedenceFollowsSemanticVersioning) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"0.3.1", "0.3.0", 1},          {"0.3.0", "0.3.0", 0},           {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},        {"1.0.0-rc.1", "1.0.0", -1},     {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}, {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"v0.4.0", "0.4.0", 0},         {"0.4.0+build.7", "0.4.0", 0},   {"0.2.9", "0.3.0", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = parse_semantic_version(c.a);
    auto b = parse_semantic_version(c.b);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(compare_versions(*a, *b), c.order);
    EXPECT_EQ(compare_versions(*b, *a), -c.order);
  }
  for (const char* bad : {"", "0.4", "0.4.0.1", "01.0.0", "a.b.c", "1.0.0-", "1.0.0-01", "-1.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad).ok()) << bad;
  }
}

TEST(UpdaterAddressTest, HttpsEverywhereAndPlainHttpOnlyToTheLoopbackNames) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://releases.velkaro.fr/tolvek/latest.json", true},
      {"HTTPS://Releases.Velkaro.fr/x", true},
      {"http://localhost:8787/latest.json", true},
      {"http://127.0.0.1/latest.json", true},
      {"http://LOCALHOST:1/x", true},
      {"http://[::1]:8787/latest.json", true},
      {"http://[::2]/latest.json", false},
      {"http://[::1.evil.test]/latest.json", false},
      {"http://releases.velkaro.fr/latest.json", false},
      {"http://localhost.evil.test/latest.json", false},
      {"http://localhost@evil.test/latest.json", false},
      {"https://user:secret@releases.velkaro.fr/x", false},
      {"http://10.0.0.1/latest.json", false},
      {"file:///etc/passwd", false},
      {"ftp://releases.velkaro.fr/x", false},
      {"releases.velkaro.fr/latest.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_update_address(c.url).ok(), c.accepted) << c.url;

  EXPECT_EQ(resolve_redirect("https://a.test/x/latest.json", "/cdn/f").value(), "https://a.test/cdn/f");
  EXPECT_EQ(resolve_redirect("https://a.test/x", "https://b.test/f").value(), "https://b.test/f");
  EXPECT_FALSE(resolve_redirect("https://a.test/x", "f").ok());
}

TEST(UpdateFileTest, OnlyAnX86_64ElfProgramIsAnExecutableForThisMachine) {
  using testing_support::elf_header;
  struct Case {
    const char* label;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"position-independent executable", elf_header() + "code", true},
      {"fixed-address executable", elf_header(2, 1, 2), true},
      {"32-bit", elf_header(1), false},
      {"big-endian", elf_header(2, 2), false},
      {"another processor (aarch64)", elf_header(2, 1, 3, 183), false},
      {"relocatable object", elf_header(2, 1, 1), false},
      {"core dump", elf_header(2, 1, 4), false},
      {"header cut short", elf_header().substr(0, 63), false},
      {"shell script", "#!/bin/sh\necho 0.4.0\n" + std::string(64, '#'), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const auto checked = check_linux_executable(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
    EXPECT_EQ(checked.ok(), c.accepted) << c.label;
    if (!c.accepted) {
      EXPECT_NE(checked.error().find("n'est pas un exécutable Linux x86-64"), std::string::npos) << c.label;
    }
  }
}

// ---------------------------------------------------------------- signatures

class UpdaterInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { keys = new SigningKeys(); }
  static void TearDownTestSuite() {
    delete keys;
    keys = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(keys->problem.empty()) << keys->problem;
    files.put(target, kOldExecutable, 0755);
    settings.endpoints = {kFeedUrl};
    settings.pubkey = keys->ours.pubkey_setting;
    settings.current_version = "0.3.0";
  }

  // The feed offers `version`, whose file is `served` with `signature`.
  void publish(const std::string& version, const std::string& served, const std::string& signature) {
    Json feed = {{"version", version},
                 {"notes", "Corrections de la dictée"},
                 {"pub_date", "2025-03-01T09:00:00Z"},
                 {"platforms", {{"linux-x86_64", {{"url", kFileUrl}, {"signature", testing_support::base64(signature)}}}}}};
    http->answer(kFeedUrl, {.status = 200, .body = feed.dump()});
    http->answer(kFileUrl, {.status = 200, .body = served, .chunk_size = 7});
  }

  std::shared_ptr<UpdaterService> service() {
    UpdaterDeps deps;
    deps.make_client = [this] { return std::make_unique<fake::FakeHttpClient>(http); };
    deps.install_target = [this]() -> Result<std::string> { return target; };
    deps.spawn = [](std::function<void()> job) { job(); };
    return std::make_shared<UpdaterService>([this]() -> Result<UpdaterSettings> { return settings; }, files, deps);
  }

  // check, then download_and_install; the check must find the update.
  Status check_and_install(UpdaterService& updater) {
    auto found = updater.check();
    if (!found) return make_error("check: " + found.error());
    if (found->is_null()) return make_error("check: aucune mise à jour");
    return updater.download_and_install((*found)["rid"].get<uint64_t>(), {});
  }

  struct Refusal {
    const char* label;
    std::string served;
    std::string signature;
    const char* reason;
  };
  // The feed announces 0.4.0 with each case's file and signature: refused
  // for its reason, the installed executable byte-identical and alone.
  void expect_refused(std::span<const Refusal> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      publish("0.4.0", c.served, c.signature);
      auto installed = check_and_install(*service());
      ASSERT_FALSE(installed.ok());
      EXPECT_TRUE(installed.error().starts_with("Mise à jour refusée : ")) << installed.error();
      EXPECT_NE(installed.error().find(c.reason), std::string::npos) << installed.error();
      EXPECT_EQ(in_place(), kOldExecutable);
      EXPECT_EQ(files.list(directory), std::vector<std::string>{"velkaro-tolvek"});
    }
  }

  static SigningKeys* keys;
  // What is in the executable's place.
  std::string in_place() const { return files.content(target).value_or(""); }

  fake::FakeFiles files;
  const std::string directory = "/opt/velkaro-tolvek";
  const std::string target = directory + "/velkaro-tolvek";
  UpdaterSettings settings;
  std::shared_ptr<fake::FakeHttpServer> http = std::make_shared<fake::FakeHttpServer>();
};

SigningKeys* UpdaterInstallTest::keys = nullptr;

TEST_F(UpdaterInstallTest, AGoodFileInstallsInBothSignatureForms) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy Ed" : "prehashed ED");
    files.put(target, kOldExecutable, 0755);
    const auto& signature = legacy ? keys->legacy_signature : keys->signature;
    publish("0.4.0", keys->payload, signature);
    auto updater = service();
    auto installed = check_and_install(*updater);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(in_place(), keys->payload);
    EXPECT_EQ(files.mode(target), 0755u);
    // Beside it, the executable it replaced, until the new one has started.
    const std::string rollback = target + ".rollback";
    EXPECT_EQ(files.content(rollback), kOldExecutable);
    EXPECT_EQ(files.mode(rollback), 0755u);
    EXPECT_EQ(files.list(directory).size(), 2u);
    ASSERT_TRUE(remove_update_rollback(files, target).ok());
  }
}

TEST_F(UpdaterInstallTest, TheRollbackCopyIsTheLastExecutableThatStartedAndGoesOnceTheNewOneHas) {
  publish("0.4.0", keys->payload, keys->signature);
  ASSERT_TRUE(check_and_install(*service()).ok());
  // Another update before the new executable ever ran: the copy stays the
  // one that did run.
  std::string newer = keys->payload + "# 0.4.1\n";
  publish("0.4.1", newer, keys->sign(keys->ours, newer, testing_support::update_comment("0.4.1")));
  auto installed = check_and_install(*service());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(in_place(), newer);
  EXPECT_EQ(files.content(target + ".rollback"), kOldExecutable);

  // The new executable has started: the copy goes; with no copy, nothing happens.
  ASSERT_TRUE(remove_update_rollback(files, target).ok());
  EXPECT_EQ(files.list(directory), std::vector<std::string>{"velkaro-tolvek"});
  EXPECT_TRUE(remove_update_rollback(files, target).ok());
  EXPECT_EQ(in_place(), newer);
}

TEST_F(UpdaterInstallTest, ASignedFileInstallsOnlyAsTheVersionAndPlatformItsSignatureNames) {
  using testing_support::update_comment;
  std::string older = testing_support::elf_header() + "# 0.3.5\n";
  const std::string older_signature = keys->sign(keys->ours, older, update_comment("0.3.5"));
  const std::string notes = "Notes de version\n";
  const std::string script = "#!/bin/sh\necho 0.4.0\n";
  const auto signed_as = [&](const std::string& bytes, const std::string& comment) {
    return keys->sign(keys->ours, bytes, comment);
  };

  const Refusal cases[] = {
      {"older signed build announced as newer", older, older_signature, "velkaro-tolvek_0.3.5_linux-x86_64"},
      {"another signed file", notes, signed_as(notes, "timestamp:1740819600\tfile:notes.txt"), "notes.txt"},
      {"another signed file under the update's name", script, signed_as(script, update_comment("0.4.0")), "exécutable"},
      {"trusted comment naming another version", keys->payload, signed_as(keys->payload, update_comment("0.4.1")),
       "velkaro-tolvek_0.4.1_linux-x86_64"},
      {"trusted comment naming another platform", keys->payload,
       signed_as(keys->payload, update_comment("0.4.0", "linux-aarch64")), "velkaro-tolvek_0.4.0_linux-aarch64"},
      {"trusted comment naming a longer file name", keys->payload,
       signed_as(keys->payload, update_comment("0.4.0", "linux-x86_64.old")), "linux-x86_64.old"},
      {"trusted comment naming no file", keys->payload, signed_as(keys->payload, "timestamp:1740819600"),
       "ne nomme pas"},
      {"trusted comment naming two files", keys->payload,
       signed_as(keys->payload, update_comment("0.4.0") + " file:velkaro-tolvek_0.3.5_linux-x86_64"), "ne nomme pas"},
      {"tampered trusted comment", older,
       testing_support::with_trusted_comment(older_signature, update_comment("0.4.0")), "commentaire de confiance"},
  };
  expect_refused(cases);
}

TEST_F(UpdaterInstallTest, EveryVerificationFailureRefusesAndLeavesTheExecutableUntouched) {
  std::string flipped = keys->payload;
  flipped[flipped.size() / 2] ^= 0x01;

  const Refusal cases[] = {
      {"one flipped byte", flipped, keys->signature, "la signature ne correspond pas au fichier"},
      {"wrong key id", keys->payload, testing_support::with_key_id(keys->signature, keys->other.key_id),
       "signée par une clé inconnue"},
      {"tampered trusted comment", keys->payload,
       testing_support::with_trusted_comment(keys->signature, "timestamp:1 file:velkaro-tolvek-9.9.9"),
       "commentaire de confiance"},
      {"signature from another key", keys->payload, keys->other_signature, "signée par une clé inconnue"},
      {"another key's signature under our key id", keys->payload,
       testing_support::with_key_id(keys->other_signature, keys->ours.key_id), "la signature ne correspond pas"},
      {"unknown algorithm", keys->payload, testing_support::with_algorithm(keys->signature, "Ex"),
       "algorithme de signature"},
      {"not a signature file", keys->payload, "signature\n", "signature de la mise à jour illisible"},
  };
  expect_refused(cases);
}

TEST_F(UpdaterInstallTest, VersionsNotNewerAreNeverOfferedNorInstalled) {
  for (const char* version : {"0.3.0", "0.2.9", "0.3.0-rc.1"}) {
    SCOPED_TRACE(version);
    publish(version, keys->payload, keys->signature);
    EXPECT_EQ(service()->check().value(), Json(nullptr));
  }

  // A check found 0.4.0, then the running version became 0.5.0 (installed
  // by other means): installing the check's answer would be a downgrade.
  publish("0.4.0", keys->payload, keys->signature);
  auto updater = service();
  auto found = updater->check();
  ASSERT_TRUE(found.ok() && found->is_object());
  settings.current_version = "0.5.0";
  auto installed = updater->download_and_install((*found)["rid"].get<uint64_t>(), {});
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("n'est pas plus récente que la version installée (0.5.0)"), std::string::npos)
      << installed.error();
  EXPECT_EQ(in_place(), kOldExecutable);
}

TEST_F(UpdaterInstallTest, WithoutABuiltInKeyNothingIsDownloadedOrInstalled) {
  settings.pubkey.clear();
  publish("0.4.0", keys->payload, keys->signature);
  auto installed = check_and_install(*service());
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("pas de clé de vérification"), std::string::npos) << installed.error();
  EXPECT_EQ(http->requests(), std::vector<std::string>{kFeedUrl});
  EXPECT_EQ(in_place(), kOldExecutable);
}

TEST_F(UpdaterInstallTest, CheckAnswersTheUpdateAndFollowsOnlyAcceptableRedirects) {
  publish("0.4.0", keys->payload, keys->signature);
  const std::string moved = "https://cdn.releases.test/latest.json";
  const std::string feed = http->answers[kFeedUrl].body;
  http->answer(kFeedUrl, {.status = 302, .location = moved});
  http->answer(moved, {.status = 200, .body = feed});
  auto found = service()->check();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ((*found)["version"], "0.4.0");
  EXPECT_EQ((*found)["currentVersion"], "0.3.0");
  EXPECT_EQ((*found)["date"], "2025-03-01T09:00:00Z");
  EXPECT_EQ((*found)["body"], "Corrections de la dictée");

  http->answer(kFeedUrl, {.status = 302, .location = "http://cdn.releases.test/latest.json"});
  auto downgraded = service()->check();
  ASSERT_FALSE(downgraded.ok());
  EXPECT_NE(downgraded.error().find("seul HTTPS"), std::string::npos) << downgraded.error();

  http->answer(kFeedUrl, {.status = 204});
  EXPECT_EQ(service()->check().value(), Json(nullptr));
  http->answer(kFeedUrl, {.status = 500});
  EXPECT_NE(service()->check().error().find("HTTP 500"), std::string::npos);
}

// ---------------------------------------------------------------- the page's channel

TEST_F(UpdaterInstallTest, CommandsAnswerAtOnceAndReportOnTheCallersChannel) {
  for (const bool known_length : {true, false}) {
    SCOPED_TRACE(known_length ? "length announced" : "length unknown");
    files.put(target, kOldExecutable, 0755);
    publish("0.4.0", keys->payload, keys->signature);
    http->answers[kFileUrl].announce_length = known_length;
    fake::FakeApp app;
    auto updater = service();

    ASSERT_EQ(updater->start("check", {{"onEvent", "tolvek-updater-check-1"}}, "main", app).value(), Json(nullptr));
    auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "main");
    EXPECT_EQ(events[0].event, "tolvek-updater-check-1");
    ASSERT_EQ(events[0].payload["event"], "Answer");
    const uint64_t rid = events[0].payload["data"]["rid"].get<uint64_t>();

    app.clear_events();
    ASSERT_EQ(
        updater->start("download_and_install", {{"rid", rid}, {"onEvent", "tolvek-updater-dl-1"}}, "main", app).value(),
        Json(nullptr));
    events = app.events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().payload,
              Json({{"event", "Started"},
                    {"data", {{"contentLength", known_length ? Json(keys->payload.size()) : Json(nullptr)}}}}));
    uint64_t received = 0;
    for (size_t i = 1; i + 2 < events.size(); ++i) {
      EXPECT_EQ(events[i].payload["event"], "Progress");
      received += events[i].payload["data"]["chunkLength"].get<uint64_t>();
    }
    EXPECT_EQ(received, keys->payload.size());
    EXPECT_EQ(events[events.size() - 2].payload, Json({{"event", "Finished"}}));
    EXPECT_EQ(events.back().payload, Json({{"event", "Answer"}, {"data", nullptr}}));
    for (const auto& event : events) EXPECT_EQ(event.target, "main");
    EXPECT_EQ(in_place(), keys->payload);
  }
}

TEST_F(UpdaterInstallTest, AFailureIsTheChannelsLastMessageAndBadCallsAreRefusedAtOnce) {
  publish("0.4.0", keys->payload, keys->other_signature);
  fake::FakeApp app;
  auto updater = service();
  ASSERT_TRUE(updater->start("check", {{"onEvent", "tolvek-updater-c"}}, "main", app).ok());
  const uint64_t rid = app.events().at(0).payload["data"]["rid"].get<uint64_t>();
  app.clear_events();
  ASSERT_TRUE(
      updater->start("download_and_install", {{"rid", rid}, {"onEvent", "tolvek-updater-d"}}, "main", app).ok());
  const auto last = app.events().back().payload;
  EXPECT_EQ(last["event"], "Error");
  EXPECT_TRUE(last["data"].get<std::string>().starts_with("Mise à jour refusée : "));

  EXPECT_FALSE(updater->start("install", {{"rid", 999}, {"onEvent", "tolvek-updater-x"}}, "main", app).ok());
  EXPECT_FALSE(updater->start("install", {{"rid", rid}}, "main", app).ok());
  EXPECT_FALSE(updater->start("check", {{"onEvent", "a b"}}, "main", app).ok());
  // Only a channel of the updater's own: another page could emit on any other.
  for (const char* channel : {"updater-check-1", "hub-auth-tokens", "tolvek-updater"})
    EXPECT_FALSE(updater->start("check", {{"onEvent", channel}}, "main", app).ok()) << channel;
  // A refused file is dropped: installing it later has nothing to install.
  EXPECT_NE(updater->install(rid).error().find("pas encore été téléchargée"), std::string::npos);
}

TEST(MinisignKeyTest, TheBuildSettingDecodesToTheKeyOfItsFile) {
  SigningKeys keys;
  ASSERT_TRUE(keys.problem.empty()) << keys.problem;
  auto key = decode_minisign_public_key_setting(keys.ours.pubkey_setting);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key->key_id, keys.ours.key_id);
  EXPECT_EQ(keys.ours.pubkey_setting.size(), 152u);
  // The file's comment prints the id as minisign does, leading zeros left out.
  const std::string id_text = minisign_key_id_text(key->key_id);
  EXPECT_NE(keys.ours.pubkey_file.find("public key " + id_text.substr(id_text.find_first_not_of('0')) + "\n"),
            std::string::npos)
      << keys.ours.pubkey_file;
  EXPECT_FALSE(decode_minisign_public_key_setting("bm90IGEga2V5").ok());
}

}  // namespace
}  // namespace tolvek::plugins
