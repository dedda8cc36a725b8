// The token store against an in-memory Secret Service: the stored form, a
// restart, damaged secrets, a missing or refusing service, the once-a-minute
// retry and what is written when the service comes back. No token may show
// in a log line or an error text on any of these paths.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "common/log.h"
#include "platform/fake/fake_secret_service.h"
#include "secret_store/commands.h"
#include "secret_store/token_store.h"

namespace tolvek::secret_store {
namespace {

using std::chrono::seconds;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

const Tokens kSignedIn{"eyJhbGciOiJIUzI1NiJ9.acces-secret.sig", "rafraichissement-secret"};
// Differs from kSignedIn in both tokens, so a mix of an old and a new one equals neither pair.
const Tokens kRefreshed{"eyJhbGciOiJIUzI1NiJ9.acces-suivant.sig", "rafraichissement-suivant"};

// Runs a TokenStore over a fake service whose reachable, refusing, calls and items members the
// tests set or read directly. Time is the now member, handed over as a function, so a test lets a
// minute pass by adding to it.
class TokenStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::install(log::Filter(log::default_directives()), false);
    ::testing::internal::CaptureStdout();
  }

  // The log written so far; a test reads it once, at its end.
  std::string log_lines() { return ::testing::internal::GetCapturedStdout(); }

  // A store as a fresh process would make it, over the same service.
  TokenStore restart() {
    // The function captures this, so the returned store must not outlive the fixture. It shares
    // the service and the clock with store but starts with nothing in memory.
    return TokenStore(service, [this] { return now; });
  }

  void expect_no_token_in(const std::string& text) {
    for (const Tokens* tokens : {&kSignedIn, &kRefreshed}) {
      // An empty token would be found in any text, so the pairs checked here must have no empty
      // member.
      EXPECT_EQ(text.find(tokens->access_token), std::string::npos) << text;
      EXPECT_EQ(text.find(tokens->refresh_token), std::string::npos) << text;
    }
  }

  // Looks at the fake's items directly, so it works while the service is unreachable or refusing
  // and adds nothing to the call count. No value means no item, which differs from an item with an
  // empty secret.
  std::optional<std::string> stored_secret() const {
    auto found = service.items.find(fake::FakeSecretService::key_of(token_item()));
    if (found == service.items.end()) return std::nullopt;
    return found->second.secret;
  }

  fake::FakeSecretService service;
  Clock::time_point now{};
  // Declared after service and now because members are built in order and destroyed in reverse, so
  // both outlive the store that uses them.
  TokenStore store{service, [this] { return now; }};
};

TEST_F(TokenStoreTest, PairSurvivesARestartInOneItemAsJson) {
  ASSERT_TRUE(store.store(kSignedIn).ok());

  ASSERT_EQ(service.items.size(), 1u);
  const auto& [key, item] = *service.items.begin();
  EXPECT_EQ(key.first, "com.velkaro.tolvek.Tokens");
  EXPECT_EQ(key.second, (std::vector<std::pair<std::string, std::string>>{{"account", "default"}}));
  EXPECT_EQ(item.label, "Velkaro Tolvek");
  // The whole text is compared, which fixes the key order and the lack of spaces as well as the
  // names.
  EXPECT_EQ(item.secret, R"({"access_token":"eyJhbGciOiJIUzI1NiJ9.acces-secret.sig",)"
                         R"("refresh_token":"rafraichissement-secret"})");

  TokenStore after_restart = restart();
  auto loaded = after_restart.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, kSignedIn);
  EXPECT_FALSE(after_restart.memory_only());
  expect_no_token_in(log_lines());
}

TEST_F(TokenStoreTest, LaterStoreReplacesTheItem) {
  ASSERT_TRUE(store.store(kSignedIn).ok());
  ASSERT_TRUE(store.store(kRefreshed).ok());
  EXPECT_EQ(service.items.size(), 1u);
  // Read through a store with empty memory, so this checks the item itself and not the first
  // store's copy.
  EXPECT_EQ(*restart().load(), kRefreshed);
  // Called for its side effect: it ends the capture that SetUp began. GoogleTest allows one stdout
  // capture at a time, so leaving it open would break the next test's SetUp.
  log_lines();
}

TEST_F(TokenStoreTest, ClearRemovesTheItemAndTheMemoryCopy) {
  ASSERT_TRUE(store.store(kSignedIn).ok());
  ASSERT_TRUE(store.clear().ok());
  EXPECT_TRUE(service.items.empty());
  // This load would reveal a pair left in memory, and the one after it an item left in the
  // service.
  EXPECT_EQ(*store.load(), std::nullopt);
  EXPECT_EQ(*restart().load(), std::nullopt);
  log_lines();
}

TEST_F(TokenStoreTest, ReadsTheServiceOnceThenAnswersFromMemory) {
  // Placed without store(), so the store has nothing in memory and its first load has to ask the
  // service.
  service.items[fake::FakeSecretService::key_of(token_item())] = {"Velkaro Tolvek", encode_tokens(kSignedIn)};
  EXPECT_EQ(*store.load(), kSignedIn);
  // The count is noted rather than fixed, since how many calls a first load takes is not what this
  // test settles.
  const int calls_after_first_load = service.calls;
  EXPECT_EQ(*store.load(), kSignedIn);
  EXPECT_EQ(service.calls, calls_after_first_load);
  log_lines();
}

struct DamagedCase {
  const char* name;
  std::string secret;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures, where
// it would otherwise dump the struct's bytes.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedSecret : public TokenStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSecret, AnswersNullWithoutAnError) {
  service.items[fake::FakeSecretService::key_of(token_item())] = {"Velkaro Tolvek", GetParam().secret};
  // An unreadable secret counts as signed out, not as a failure, so a damaged item cannot block
  // the next sign-in.
  EXPECT_EQ(*store.load(), std::nullopt);
  auto answer = auth_tokens_load(store);
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  // The next sign-in overwrites the damaged item.
  ASSERT_TRUE(store.store(kSignedIn).ok());
  EXPECT_EQ(*restart().load(), kSignedIn);
  const std::string log = log_lines();
  EXPECT_NE(log.find("illisibles"), std::string::npos) << log;
  // Each damaged secret but the empty one holds this word, so finding it would mean that the log
  // quotes the secret.
  EXPECT_EQ(log.find("acces-partiel"), std::string::npos) << log;
}

// The last two cases are ordinary literals because raw strings do not read \xff or \0 as escapes.
// The s suffix keeps the full length: without it the string would end at the NUL and become just
// another truncated record.
INSTANTIATE_TEST_SUITE_P(
    TokenStore, DamagedSecret,
    ::testing::Values(DamagedCase{"empty", ""}, DamagedCase{"not_json", "acces-partiel"},
                      DamagedCase{"truncated", R"({"access_token":"acces-partiel","refresh_tok)"},
                      DamagedCase{"array", R"(["acces-partiel","r"])"},
                      DamagedCase{"string", R"("acces-partiel")"},
                      DamagedCase{"missing_refresh", R"({"access_token":"acces-partiel"})"},
                      DamagedCase{"null_refresh", R"({"access_token":"acces-partiel","refresh_token":null})"},
                      DamagedCase{"number_access", R"({"access_token":12,"refresh_token":"acces-partiel"})"},
                      DamagedCase{"invalid_utf8", "{\"access_token\":\"acces-partiel\xff\",\"refresh_token\":\"r\"}"},
                      DamagedCase{"nul_byte", "{\"access_token\":\"acces-partiel\"\0}"s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenRecord, DecodesWhatItEncodes) {
  // The quote, backslash and newline all need escaping in JSON. An empty refresh token is a valid
  // value, unlike the missing and null ones among the damaged cases.
  const Tokens unusual{"a\"b\\c\n", ""};
  EXPECT_EQ(decode_tokens(encode_tokens(unusual)), unusual);
  // Keys added by a later version do not make the pair unreadable.
  EXPECT_EQ(decode_tokens(R"({"refresh_token":"r","access_token":"a","version":2})"), (Tokens{"a", "r"}));
}

TEST_F(TokenStoreTest, WithoutAServiceTokensLiveInMemoryAndOneWarningSaysSo) {
  service.reachable = false;
  EXPECT_EQ(*store.load(), std::nullopt);
  // Answers ok although nothing reached a keyring: without a service, memory is an accepted place
  // for the pair.
  ASSERT_TRUE(store.store(kSignedIn).ok());
  EXPECT_EQ(*store.load(), kSignedIn);
  ASSERT_TRUE(store.store(kRefreshed).ok());
  EXPECT_EQ(*store.load(), kRefreshed);
  EXPECT_TRUE(store.memory_only());

  // A restart without a service finds nothing.
  EXPECT_EQ(*restart().load(), std::nullopt);

  const std::string log = log_lines();
  const std::string warning = "ne survivront pas à un redémarrage";
  const size_t first = log.find(warning);
  ASSERT_NE(first, std::string::npos) << log;
  // One from each store: the first and the restarted one; never again.
  const size_t second = log.find(warning, first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find(warning, second + 1), std::string::npos) << log;
  EXPECT_NE(log.find("WARN"), std::string::npos) << log;
  expect_no_token_in(log);
}

TEST_F(TokenStoreTest, MissingServiceIsAskedAgainAtMostOnceAMinute) {
  service.reachable = false;
  EXPECT_EQ(*store.load(), std::nullopt);
  EXPECT_EQ(service.calls, 1);

  // Still one second inside the wait that the failed load began. All four calls below are answered
  // from memory, so the count stays at 1.
  now += seconds(59);
  ASSERT_TRUE(store.store(kSignedIn).ok());
  ASSERT_TRUE(store.clear().ok());
  ASSERT_TRUE(store.store(kRefreshed).ok());
  EXPECT_EQ(*store.load(), kRefreshed);
  EXPECT_EQ(service.calls, 1);

  // Exactly 60 seconds after the first attempt, so the limit itself already allows a new one and
  // the count becomes 2. That attempt fails too and starts a new wait, which is why 30 seconds
  // later the count has not moved.
  now += seconds(1);
  EXPECT_EQ(*store.load(), kRefreshed);
  EXPECT_EQ(service.calls, 2);
  now += seconds(30);
  EXPECT_EQ(*store.load(), kRefreshed);
  EXPECT_EQ(service.calls, 2);
  log_lines();
}

struct ComebackCase {
  const char* name;
  bool signed_in_during_outage;  // else signed out during it
};

void PrintTo(const ComebackCase& c, std::ostream* out) { *out << c.name; }

class ServiceComesBack : public TokenStoreTest, public ::testing::WithParamInterface<ComebackCase> {};

// What changed while the service was away reaches it on its return, so that
// a sign-out during an outage is not undone by the next start.
TEST_P(ServiceComesBack, WritesWhatChangedMeanwhile) {
  ASSERT_TRUE(store.store(kSignedIn).ok());
  service.reachable = false;
  ASSERT_TRUE(GetParam().signed_in_during_outage ? store.store(kRefreshed).ok() : store.clear().ok());
  // The change made during the outage is held in memory only, so the service still has the first
  // pair.
  EXPECT_EQ(stored_secret(), encode_tokens(kSignedIn));

  service.reachable = true;
  // The store does not notice the return by itself. The clock has to reach the retry time, and a
  // call, here load(), has to make the attempt that also writes the pending change.
  now += kRetryUnavailableAfter;
  (void)store.load();

  EXPECT_FALSE(store.memory_only());
  const std::optional<Tokens> expected =
      GetParam().signed_in_during_outage ? std::optional(kRefreshed) : std::nullopt;
  // For signed_out this must be empty, although the item held kSignedIn all through the outage.
  EXPECT_EQ(*restart().load(), expected);
  const std::string log = log_lines();
  EXPECT_NE(log.find("de nouveau joignable"), std::string::npos) << log;
  expect_no_token_in(log);
}

INSTANTIATE_TEST_SUITE_P(TokenStore, ServiceComesBack,
                         ::testing::Values(ComebackCase{"signed_in", true}, ComebackCase{"signed_out", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TokenStoreTest, RefusingServiceAnswersFrenchErrorsWithoutTokens) {
  ASSERT_TRUE(store.store(kSignedIn).ok());
  // Unlike an unreachable service, a refusing one is there but fails the call, and the store
  // reports that as an error instead of moving to memory alone.
  service.refusing = true;

  const Status stored = store.store(kRefreshed);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "Impossible d'enregistrer les jetons de connexion dans le trousseau du système");
  // This process goes on with the newest pair, never the older one.
  EXPECT_EQ(*store.load(), kRefreshed);

  const Status cleared = store.clear();
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), "Impossible d'effacer les jetons de connexion du trousseau du système");

  // Has no pair in memory to fall back on, so the refusal has to come out of load() as an error.
  TokenStore other = restart();
  auto loaded = other.load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Impossible de lire les jetons de connexion dans le trousseau du système");
  // A refusal is no reason to stop asking.
  EXPECT_FALSE(other.memory_only());

  // The refused clear is written by the next call that reaches the service.
  service.refusing = false;
  // The service has held kSignedIn until now, since both the second store and the clear were
  // refused. This load must answer with no pair and also remove the item, or the next start would
  // be signed in again.
  EXPECT_EQ(*store.load(), std::nullopt);
  EXPECT_EQ(stored_secret(), std::nullopt);
  expect_no_token_in(log_lines());
}

TEST_F(TokenStoreTest, CommandsAnswerTheWebSidesForms) {
  auto empty = auth_tokens_load(store);
  ASSERT_TRUE(empty.ok());
  // A null answer means no pair here, while for the store and clear commands below it means
  // success with nothing to return.
  EXPECT_EQ(empty->dump(), "null");

  auto stored = auth_tokens_store(store, kSignedIn.access_token, kSignedIn.refresh_token);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->dump(), "null");

  auto loaded = auth_tokens_load(store);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->dump(), R"({"access_token":"eyJhbGciOiJIUzI1NiJ9.acces-secret.sig",)"
                            R"("refresh_token":"rafraichissement-secret"})");

  auto cleared = auth_tokens_clear(store);
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(cleared->dump(), "null");
  EXPECT_EQ(auth_tokens_load(store)->dump(), "null");

  service.refusing = true;
  // The error text goes back to the caller, so it is searched for tokens just as the log is in
  // other tests.
  auto refused = auth_tokens_store(store, kSignedIn.access_token, kSignedIn.refresh_token);
  ASSERT_FALSE(refused.ok());
  expect_no_token_in(refused.error());
  log_lines();
}

}  // namespace
}  // namespace tolvek::secret_store
