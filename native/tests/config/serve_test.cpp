/*
 * Checks how the embedded web files are answered: which file a request leads to, and with what
 * bytes, type, policy and caching. Requests go through the context's serve, and the answers are
 * compared with the fixture folder on disk, so the tests and the built table must come from the
 * same files. Script hashes are computed a second time with OpenSSL and looked for in the policy.
 * The last tests go below the context, to the generated table and its decompression, and to a
 * context that has no table.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "config/asset_table.h"
#include "config/context.h"
#include "fixture.h"

namespace tolvek::config {
namespace {

using testing::fixture_dir;
using testing::openssl_sha256_base64;
using testing::read_bytes;

// The exact text between the tags of the two inline scripts of the fixture's
// index.html, the second one written in upper case with a data-src attribute.
constexpr std::string_view kThemeScript = R"(
      (function () {
        var t = localStorage.getItem("tolvek-theme");
        if (t === "dark") document.documentElement.classList.add("dark");
      })();
    )";
// The accented letters make the hash depend on the UTF-8 bytes of the script. Both constants are
// hashed as they stand, so even a change of indentation has to be made in the fixture too.
constexpr std::string_view kStartedScript = "window.__démarré = true;";

using ConfigServeTest = testing::BuiltContext;

// The sources of one directive of a policy text.
std::vector<std::string> directive_sources(const std::string& policy, std::string_view name) {
  std::istringstream directives(policy);
  std::string directive;
  while (std::getline(directives, directive, ';')) {
    std::istringstream words(directive);
    std::string first;
    words >> first;
    // Compares the whole first word, so "script-src-elem" is not taken for "script-src". From
    // "default-src 'self'; script-src 'self' 'sha256-AAA='" the result for script-src is 'self'
    // and 'sha256-AAA=', in that order.
    if (first != name) continue;
    std::vector<std::string> sources;
    for (std::string word; words >> word;) sources.push_back(word);
    return sources;
  }
  // An absent directive and one without sources give the same empty list.
  return {};
}

TEST_F(ConfigServeTest, RequestsAnswerThePathOrItsFallback) {
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  // The query and fragment are cut off and percent escapes decoded before the lookup. A path not
  // in the table is tried with ".html" and as a folder with "/index.html"; what is still unknown
  // gets the main page. In "/about#haut?pas=une-requete" the '#' comes first, so the '?' belongs
  // to the fragment and "/about" remains.
  const Case cases[] = {
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/history/abc", "/index.html"},           // client-side route
      {"/documents/12/edit?tab=2", "/index.html"},
      {"/about", "/about.html"},
      {"/about.html", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/about?lang=fr#haut", "/about.html"},
      {"/about#haut?pas=une-requete", "/about.html"},
      {"/assets/index-3f9a1c.js?v=2", "/assets/index-3f9a1c.js"},
      {"/assets/index-3f9a1c.css#x", "/assets/index-3f9a1c.css"},
      {"index.html?view=overlay", "/index.html"},  // a window's relative URL
      {"/assets/logo%20bleu.svg", "/assets/logo bleu.svg"},
      {"/assets/logo bleu.svg", "/assets/logo bleu.svg"},
      {"/assets/index-3f9a1c.JS", "/index.html"},  // keys are case-sensitive
      {"/assets", "/index.html"},
      {"/%zz", "/index.html"},
  };
  for (const auto& c : cases) {
    auto served = context.serve(c.request);
    ASSERT_TRUE(served.ok()) << c.request << ": " << served.error();
    EXPECT_EQ(served->path, c.served) << c.request;
  }
}

TEST_F(ConfigServeTest, EveryFixtureFileDecompressesToItsExactBytes) {
  std::set<std::string> served_paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture_dir() / "fixture-dist")) {
    // Folders are visited as well but have no entry of their own.
    if (!entry.is_regular_file()) continue;
    // Appended rather than "/" + temporary: g++ 12 at -O3 sees an overlapping
    // copy in that operator+ (a false -Wrestrict, gone in g++ 13).
    std::string key = "/";
    // generic_string gives forward slashes on every platform, as in the table's keys:
    // fixture-dist/assets/index-3f9a1c.js becomes "/assets/index-3f9a1c.js".
    key += std::filesystem::relative(entry.path(), fixture_dir() / "fixture-dist").generic_string();
    auto served = context.serve(key);
    ASSERT_TRUE(served.ok()) << key << ": " << served.error();
    // A successful answer proves little by itself, because a file absent from the table would be
    // answered with the main page. The path shows that the file itself was found.
    EXPECT_EQ(served->path, key);
    EXPECT_EQ(served->body, read_bytes(entry.path())) << key;
    served_paths.insert(key);
  }
  // Every file of the folder is in the table, and nothing else.
  EXPECT_EQ(served_paths.size(), context.assets->assets.size());
  // A file of no bytes must keep its entry and not be answered as unknown.
  EXPECT_TRUE(served_paths.count("/empty.txt"));
}

TEST_F(ConfigServeTest, TheStoredRunHoldsEveryStoredFileAndBeginsAndEndsWithOne) {
  const std::string_view stored = context.stored_assets();
  ASSERT_FALSE(stored.empty());
  const auto* begin = stored.data();
  const auto* end = begin + stored.size();
  bool first_begins = false;
  bool last_ends = false;
  for (const auto& asset : context.assets->assets) {
    // An entry with no stored bytes has no place in the run, so its pointer says nothing.
    if (asset.compressed.empty()) continue;
    // An asset may end exactly at end, which lies one past the last byte, so only going beyond it
    // is an error.
    EXPECT_FALSE(asset.compressed.data() < begin || asset.compressed.data() + asset.compressed.size() > end)
        << asset.path;
    // Together with last_ends this keeps the run tight. Containment alone would also hold for a
    // range reaching far beyond the stored files.
    first_begins = first_begins || asset.compressed.data() == begin;
    last_ends = last_ends || asset.compressed.data() + asset.compressed.size() == end;
  }
  EXPECT_TRUE(first_begins);
  EXPECT_TRUE(last_ends);
  // Without a table the result is an empty view, not a failure.
  EXPECT_TRUE(AppContext{}.stored_assets().empty());
}

TEST_F(ConfigServeTest, ContentTypeFollowsTheExtension) {
  const std::map<std::string_view, std::string_view> expected = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-3f9a1c.js", "text/javascript; charset=utf-8"},
      {"/assets/index-3f9a1c.css", "text/css; charset=utf-8"},
      {"/assets/logo bleu.svg", "image/svg+xml"},
      {"/favicon-32.png", "image/png"},
      {"/webfonts/icons-solid-0.woff2", "font/woff2"},
      {"/site.webmanifest", "application/manifest+json"},
      {"/serve.json", "application/json"},
      {"/empty.txt", "text/plain; charset=utf-8"},
      {"/LICENSE-data", "application/octet-stream"},
  };
  // The type is chosen by the extension of the file's name. "/LICENSE-data" has none and gets the
  // general binary type.
  for (const auto& [path, type] : expected) {
    auto served = context.serve(path);
    ASSERT_TRUE(served.ok()) << path;
    EXPECT_EQ(served->content_type, type) << path;
  }
}

TEST_F(ConfigServeTest, HtmlCarriesThePolicyWithItsInlineAndInjectedScriptHashes) {
  std::string html = read_bytes(fixture_dir() / "fixture-dist/index.html");
  // The constants above are the fixture's scripts, tag to tag.
  ASSERT_NE(html.find("<script>" + std::string(kThemeScript) + "</script>"), std::string::npos);
  // The closing tag is in upper case here, so finding this script's hash in the policy shows that
  // tags are recognised in either case.
  ASSERT_NE(html.find(std::string(kStartedScript) + "</SCRIPT>"), std::string::npos);

  // The order matters, as lists are compared: the policy's own source first, then the page's
  // inline scripts as they appear, then the injected ones by name.
  std::vector<std::string> expected = {"'self'",
                                       "'sha256-" + openssl_sha256_base64(kThemeScript) + "'",
                                       "'sha256-" + openssl_sha256_base64(kStartedScript) + "'"};
  for (const char* name : {"10-bridge.js", "20-events.js"}) {
    std::string source = read_bytes(fixture_dir() / "fixture-scripts" / name);
    expected.push_back("'sha256-" + openssl_sha256_base64(source) + "'");
  }

  // The second request reaches the same page through the fallback and must carry the same policy;
  // otherwise its scripts would be blocked on a client-side route.
  for (std::string_view request : {"/", "/history/abc"}) {
    auto served = context.serve(request);
    ASSERT_TRUE(served.ok());
    ASSERT_TRUE(served->content_security_policy.has_value()) << request;
    EXPECT_EQ(directive_sources(*served->content_security_policy, "script-src"), expected);
    // Only script-src changes.
    for (std::string_view other : {"default-src", "style-src", "connect-src", "img-src"}) {
      EXPECT_EQ(directive_sources(*served->content_security_policy, other),
                directive_sources(context.csp, other));
    }
  }
}

TEST_F(ConfigServeTest, ServedPagesForbidABaseAddressAndFormSubmissions) {
  for (std::string_view request : {"/", "/about", "/history/abc"}) {
    auto served = context.serve(request);
    ASSERT_TRUE(served.ok()) << request;
    ASSERT_TRUE(served->content_security_policy.has_value()) << request;
    // Compared with a literal and not with context.csp, so that loosening the configured policy
    // fails here as well.
    EXPECT_EQ(directive_sources(*served->content_security_policy, "base-uri"), std::vector<std::string>{"'none'"})
        << request;
    EXPECT_EQ(directive_sources(*served->content_security_policy, "form-action"), std::vector<std::string>{"'none'"})
        << request;
  }
}

TEST_F(ConfigServeTest, PagesWithoutInlineScriptsCarryOnlyTheInjectedHashes) {
  auto served = context.serve("/about");
  ASSERT_TRUE(served.ok());
  ASSERT_TRUE(served->content_security_policy.has_value());
  auto sources = directive_sources(*served->content_security_policy, "script-src");
  // 'self' and one hash for each of the two injected scripts. A hash from another page's inline
  // script would make it four.
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0], "'self'");
  EXPECT_EQ(sources[1], "'sha256-" + openssl_sha256_base64(read_bytes(fixture_dir() / "fixture-scripts/10-bridge.js")) + "'");
}

TEST_F(ConfigServeTest, OtherFilesCarryNoPolicy) {
  for (std::string_view path : {"/assets/index-3f9a1c.js", "/favicon-32.png", "/serve.json"}) {
    auto served = context.serve(path);
    ASSERT_TRUE(served.ok());
    // The policy is absent, not empty: only HTML answers carry one.
    EXPECT_FALSE(served->content_security_policy.has_value()) << path;
  }
}

// The web process keeps the hashed files of /assets/ for every window and
// later use; the page and the files at fixed names are asked for again, so
// that an update's page is never an old copy.
TEST_F(ConfigServeTest, OnlyHashedAssetsAreKeptByTheWebProcess) {
  struct Case {
    std::string_view request;
    std::string_view cache_control;
  };
  // What counts is the file served, not the address asked for. If "/assets/absent.js" were judged
  // by its address, the main page would be kept under a script's name for 31536000 seconds, which
  // is 365 days.
  const Case cases[] = {
      {"/assets/index-3f9a1c.js", "max-age=31536000, immutable"},
      {"/assets/index-3f9a1c.css?v=2", "max-age=31536000, immutable"},
      {"/assets/logo%20bleu.svg", "max-age=31536000, immutable"},
      {"/", "no-cache"},
      {"/index.html", "no-cache"},
      {"/history/abc", "no-cache"},       // a client route answers the page
      {"/assets/absent.js", "no-cache"},  // so does a file the table lacks
      {"/about", "no-cache"},
      {"/favicon-32.png", "no-cache"},
      {"/webfonts/icons-solid-0.woff2", "no-cache"},
  };
  for (const auto& c : cases) {
    auto served = context.serve(c.request);
    ASSERT_TRUE(served.ok()) << c.request;
    EXPECT_EQ(served->cache_control, c.cache_control) << c.request;
  }
}

TEST_F(ConfigServeTest, InjectedScriptsAreTheScriptFilesInNameOrder) {
  auto scripts = injected_scripts();
  // Must hold before the loop, which uses the same index for the two names below.
  ASSERT_EQ(scripts.size(), 2u);  // README.txt of the folder is not a script
  const char* names[] = {"10-bridge.js", "20-events.js"};
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    std::string source = read_bytes(fixture_dir() / "fixture-scripts" / names[i]);
    EXPECT_EQ(scripts[i].name, names[i]);
    EXPECT_EQ(scripts[i].source, source);
    EXPECT_EQ(scripts[i].source.data()[scripts[i].source.size()], '\0');  // usable as a C string
    // The stored hash has to be that of the exact source, since it is what the policy announces
    // for the script.
    EXPECT_EQ(scripts[i].sha256_base64, openssl_sha256_base64(source));
  }
}

TEST(ConfigAssetData, DamagedOrMissizedDataIsRefused) {
  // Takes the entry straight from the generated table, because the stored bytes and size are
  // needed here and not the served answer.
  const EmbeddedAsset* index = find_asset(detail::generated_asset_table(), "/index.html");
  ASSERT_NE(index, nullptr);
  // The untouched entry works, so each refusal below comes from the one thing changed in it.
  EXPECT_TRUE(decompress(index->compressed, index->size).ok());
  // The size must be exact in both directions: one byte less or more is an error, not a shortened
  // or padded result.
  EXPECT_FALSE(decompress(index->compressed, index->size - 1).ok());
  EXPECT_FALSE(decompress(index->compressed, index->size + 1).ok());
  // Half a stream with the right size: the end of the data is missing and no partial text may come
  // back.
  EXPECT_FALSE(decompress(index->compressed.substr(0, index->compressed.size() / 2), index->size).ok());
  EXPECT_FALSE(decompress("not brotli at all", 40).ok());
}

TEST(ConfigAssetData, ServingWithoutATableFails) {
  // Made directly and not by build_context, so it has no table. Serving must report an error here,
  // even for a path that normally exists.
  AppContext empty;
  auto served = empty.serve("/index.html");
  EXPECT_FALSE(served.ok());
}

}  // namespace
}  // namespace tolvek::config
