/*
 * Checks the helpers that prepare web page files for embedding: hashing, finding inline scripts,
 * choosing a content type, compressing, indexing by path and decoding PNG images. Most tests run a
 * helper on a short table of inputs and compare exact results. The index is checked from both
 * ends: the layout from build_perfect_hash goes into an AssetTable, which find_asset must then
 * read the same way. Helpers that can fail return a result that is tested with ok() before its
 * value is used.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/asset_table.h"
#include "config/perfect_hash.h"
#include "config/tools/tooling.h"
#include "fixture.h"

namespace tolvek::config::tooling {
namespace {

TEST(ConfigTooling, Sha256MatchesKnownVectorsAndAnIndependentImplementation) {
  EXPECT_EQ(sha256_base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  EXPECT_EQ(sha256_base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  // These inputs have no fixed digest here: the expected value is computed by OpenSSL at run time.
  // The accented text and its newline show that the raw UTF-8 bytes are hashed as they stand.
  for (std::string_view text : {"x", "déjà vu\n", "window.__TOLVEK_BRIDGE__ = {};"}) {
    EXPECT_EQ(sha256_base64(text), testing::openssl_sha256_base64(text));
  }
}

TEST(ConfigTooling, InlineScriptsOfAPage) {
  struct Case {
    std::string_view html;
    std::vector<std::string> scripts;
  };
  // A tag with a real src attribute yields nothing, whether its value is quoted or not and even
  // when a newline precedes src; data-src does not count. An empty inline script still yields one
  // empty string.
  const Case cases[] = {
      {"<script>a()</script>", {"a()"}},
      {"<script src=\"/x.js\"></script><script>b()</script>", {"b()"}},
      {"<script type=\"module\" src='/x.js'></script>", {}},
      {"<script src=/x.js></script>", {}},
      {"<script defer\nsrc=\"/x.js\"></script>", {}},
      {"<script data-src=\"/x.js\">c()</script>", {"c()"}},
      {"<script type=\"module\">d()</script>", {"d()"}},
      {"<SCRIPT>e()</Script>", {"e()"}},
      {"<script title=\"a>b\">f()</script>", {"f()"}},        // ">" inside a quoted value
      {"<script>\n  g();\n</script >", {"\n  g();\n"}},      // exact text, spaces kept
      {"<script></script>", {""}},
      {"<!-- <script>h()</script> --><script>i()</script>", {"i()"}},
      {"<scripts>j()</scripts><noscript>k</noscript>", {}},
      {"<script>if (a < b) l();</script>", {"if (a < b) l();"}},
      {"<script>m()", {}},                                    // never closed
      {"<script>1</script><p>x</p><script>2</script>", {"1", "2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

TEST(ConfigTooling, ContentTypes) {
  // Only the part after the last dot of the last path segment counts: "/assets/a.js.map" is JSON,
  // and the dot in "/dir.v2/file" belongs to a directory.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/a.mjs", "text/javascript; charset=utf-8"},
      {"/assets/a.js.map", "application/json"},
      {"/a.wasm", "application/wasm"},
      {"/icon.ICO", "image/x-icon"},
      {"/photo.jpg", "image/jpeg"},
      {"/s.mp3", "audio/mpeg"},
      {"/s.wav", "audio/wav"},
      {"/f.ttf", "font/ttf"},
      {"/f.woff", "font/woff"},
      {"/img.webp", "image/webp"},
      {"/README", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(ConfigTooling, CompressionRoundTrips) {
  for (std::string input : {std::string(), std::string("a"), std::string(100000, 'z'),
                            testing::read_bytes(testing::fixture_dir() / "fixture-dist/favicon-32.png")}) {
    auto compressed = brotli_compress(input);
    ASSERT_TRUE(compressed.ok());
    // The decompressor is given the original size, which is 0 for the empty input.
    auto back = decompress(*compressed, input.size());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, input);
  }
}

// Every key finds itself in its own slot; keys not in the set find nothing.
TEST(ConfigTooling, PerfectHashPlacesEveryKeyOnce) {
  std::vector<std::vector<std::string>> key_sets = {{"/index.html"}, {"/a", "/b"}};
  std::vector<std::string> many;
  // The numbers run from 0 to 399, which makes "/webfonts/icons-400.woff2" below a near miss that
  // is not in the set.
  for (int i = 0; i < 400; ++i) many.push_back("/webfonts/icons-" + std::to_string(i) + ".woff2");
  many.push_back("/index.html");
  key_sets.push_back(many);

  for (const auto& keys : key_sets) {
    auto layout = build_perfect_hash(keys);
    ASSERT_TRUE(layout.ok()) << layout.error();
    ASSERT_EQ(layout->slots.size(), keys.size());
    std::vector<EmbeddedAsset> assets;
    for (const auto& key : keys) assets.push_back(EmbeddedAsset{key, "text/plain", "", 0, {}});
    AssetTable table{assets, layout->displacements, layout->slots, {}};

    std::set<std::size_t> slots;
    for (const auto& key : keys) {
      slots.insert(perfect_hash::lookup_slot(layout->displacements, keys.size(), key));
      const EmbeddedAsset* found = find_asset(table, key);
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(found->path, key);
    }
    // There are as many slots as keys, so a full count of distinct slots means that no two keys
    // collide and no slot is left empty.
    EXPECT_EQ(slots.size(), keys.size());
    for (std::string_view absent : {"/missing", "", "/index.htm", "/webfonts/icons-400.woff2"}) {
      EXPECT_EQ(find_asset(table, absent), nullptr) << absent;
    }
  }
}

TEST(ConfigTooling, PerfectHashEdgeCases) {
  auto empty = build_perfect_hash({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(find_asset(AssetTable{}, "/index.html"), nullptr);
  // Two equal keys hash alike and can never get separate slots, so a duplicate must fail the
  // build.
  EXPECT_FALSE(build_perfect_hash({"/a", "/b", "/a"}).ok());
}

TEST(ConfigTooling, PngDecodesToRgba) {
  auto image = decode_png((testing::icon_dir() / "32x32.png").string());
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  EXPECT_EQ(image->rgba.size(), 32u * 32u * 4u);
  // A file that exists but is not a PNG and a path that does not exist both come back as errors.
  EXPECT_FALSE(decode_png((testing::fixture_dir() / "fixture-dist/index.html").string()).ok());
  EXPECT_FALSE(decode_png("/no/such/file.png").ok());
}

}  // namespace
}  // namespace tolvek::config::tooling
