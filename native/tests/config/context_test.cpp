/*
 * Checks the values that build_context puts into an application context: identity, windows,
 * content security policy, icons and build settings. The fixture builds a new context before each
 * test, so nothing carries over from one to the next. Expected values are written out here in
 * full, so a change of configuration has to be made in both places. The script hash test is the
 * exception: it passes policy texts of its own to the function that extends them.
 */
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "common/version.h"
#include "config/context.h"
#include "fixture.h"

namespace tolvek::config {
namespace {

using testing::icon_dir;
using testing::read_bytes;

using ConfigContext = testing::BuiltContext;

TEST_F(ConfigContext, Identity) {
  EXPECT_EQ(context.identity.product_name, "Velkaro Tolvek");
  // The build's project version, whole and in its three numbers.
  EXPECT_EQ(context.identity.version, kVersion);
  // Joining the three numbers must give the whole text again, so a version with a suffix after the
  // patch number would fail here.
  EXPECT_EQ(fmt::format("{}.{}.{}", context.identity.version_major, context.identity.version_minor,
                        context.identity.version_patch),
            kVersion);
  EXPECT_EQ(context.identity.identifier, "com.velkaro.tolvek");
  EXPECT_EQ(context.identity.package_name, "velkaro-tolvek");
  EXPECT_EQ(context.identity.authors, "Velkaro");
  EXPECT_EQ(context.identity.description, "Velkaro Tolvek - Application de dictée vocale médicale");
}

TEST_F(ConfigContext, ThreeWindowsInCreationOrderWithTheirAttributes) {
  // The rows below fill these fields by position. Two sizes or two flags swapped still compile, so
  // a new field must be added at the same place in every row. In the first row 987 by 680 is the
  // size, 800 by 494 the minimum, and the two nullopt the missing maximum.
  struct Expected {
    std::string_view label, url, title;
    double width, height;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool center, visible, decorations, transparent, always_on_top, all_workspaces, skip_taskbar, focus, resizable,
        maximizable;
  };
  const Expected expected[] = {
      {"main", "index.html", "", 987, 680, 800, 494, std::nullopt, std::nullopt, true, true, true, false, false, false,
       false, true, true, false},
      {"overlay", "index.html?view=overlay", "Velkaro Tolvek Overlay", 260, 64, 260, 64, 900, 1200, false, false, false,
       true, true, true, true, false, true, true},
      {"ambient-widget", "index.html?view=ambient-widget", "Consultation ambiante", 300, 248, 280, 180, 360, 320, false,
       false, false, true, true, true, true, false, false, true},
  };
  // Stops the test here on any other count, because the loop indexes three windows.
  ASSERT_EQ(context.windows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const WindowConfig& w = context.windows[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(std::string(e.label));
    EXPECT_EQ(w.label, e.label);
    EXPECT_EQ(w.url, e.url);
    EXPECT_EQ(w.title, e.title);
    EXPECT_EQ(w.width, e.width);
    EXPECT_EQ(w.height, e.height);
    EXPECT_EQ(w.min_width, e.min_width);
    EXPECT_EQ(w.min_height, e.min_height);
    // An empty optional equals only another empty one, so the main window must really have no
    // maximum; a zero would not do.
    EXPECT_EQ(w.max_width, e.max_width);
    EXPECT_EQ(w.max_height, e.max_height);
    EXPECT_EQ(w.center, e.center);
    EXPECT_EQ(w.visible, e.visible);
    EXPECT_EQ(w.decorations, e.decorations);
    EXPECT_EQ(w.transparent, e.transparent);
    EXPECT_EQ(w.always_on_top, e.always_on_top);
    EXPECT_EQ(w.visible_on_all_workspaces, e.all_workspaces);
    EXPECT_EQ(w.skip_taskbar, e.skip_taskbar);
    EXPECT_EQ(w.focus, e.focus);
    EXPECT_EQ(w.resizable, e.resizable);
    EXPECT_EQ(w.maximizable, e.maximizable);
    // The same in all three windows.
    EXPECT_TRUE(w.focusable);
    EXPECT_TRUE(w.minimizable);
    EXPECT_TRUE(w.closable);
  }
}

TEST_F(ConfigContext, PolicyDirectives) {
  // Held in a map, so the order of the directives in the policy does not matter, but a missing,
  // additional or altered one does.
  const std::map<std::string, std::string> expected = {
      {"default-src", "'self' asset:"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline' https://fonts.googleapis.com"},
      {"font-src",
       "'self' tolvek: asset: http://asset.localhost https://asset.localhost data: https://fonts.gstatic.com"},
      {"connect-src", "'self' http://localhost:* ws://localhost:* https://*.velkaro.fr wss://*.velkaro.fr"},
      {"img-src", "'self' data: asset: http://asset.localhost https://asset.localhost https:"},
      {"media-src",
       "'self' asset: http://asset.localhost https://asset.localhost http://localhost:* https://*.velkaro.fr"},
      // Nothing in the application sets a base address or submits a form.
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
  };
  std::map<std::string, std::string> actual;
  std::istringstream directives(context.csp);
  for (std::string directive; std::getline(directives, directive, ';');) {
    // Skips the blank left after each ';'. For " script-src 'self'" start is 1 and space is 11,
    // which gives the 10-letter name and the sources from index 12. A piece made of blanks only
    // would make substr throw, so the policy may not end in "; ".
    std::size_t start = directive.find_first_not_of(' ');
    std::size_t space = directive.find(' ', start);
    actual[directive.substr(start, space - start)] = directive.substr(space + 1);
  }
  EXPECT_EQ(actual, expected);
}

TEST_F(ConfigContext, HashesAreAddedToScriptSrcWherever) {
  const std::string_view hashes[] = {"AAA=", "BBB="};
  struct Case {
    std::string_view policy, expected;
  };
  // The hashes go at the end of an existing script-src, wherever it stands, and a trailing blank
  // is not doubled. If there is none, a new directive is appended that starts with 'self', because
  // a script-src takes over from default-src and would otherwise shut out the application's own
  // files. An empty policy gets no leading separator.
  const Case cases[] = {
      {"default-src 'self'; script-src 'self'; img-src data:",
       "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; img-src data:"},
      {"script-src 'self'", "script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
      {"default-src 'self'; script-src 'self' ", "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
      // "script-src-elem" is another directive.
      {"script-src-elem 'self'", "script-src-elem 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
      {"", "script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_with_script_hashes(c.policy, hashes), c.expected) << c.policy;
  // With no hashes the text comes back as it was.
  EXPECT_EQ(policy_with_script_hashes("script-src 'self'", {}), "script-src 'self'");
}

// Width and height from a PNG's header, read without any PNG library.
std::pair<uint32_t, uint32_t> png_size(const std::string& bytes) {
  // PNG stores its numbers with the highest byte first: 00 00 02 00 is 2 << 8, or 512. Going
  // through uint8_t stops a byte above 0x7F from being sign-extended over the higher ones.
  auto be32 = [&](std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  // 24 bytes cover the 8-byte signature, the 8 bytes of the first chunk's length and type, and the
  // two sizes at 16 and 20. Anything else gives 0 by 0, which matches no expected icon.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

TEST_F(ConfigContext, TrayAndIcons) {
  EXPECT_FALSE(context.tray.id.has_value());
  EXPECT_EQ(context.tray.icon_path, "icons/icon.png");
  EXPECT_EQ(context.tray.tooltip, "Velkaro Tolvek");

  // The windows' and the tray's one picture, decoded: a rounded square,
  // transparent corner, opaque middle.
  const Image& icon = context.default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), std::size_t{32} * 32 * 4);
  EXPECT_EQ(icon.rgba[3], 0);
  // Four bytes per pixel with alpha last: row 16, column 16 is pixel 528, so its alpha is at byte
  // 2115.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);

  const std::pair<const char*, uint32_t> pngs[] = {
      {"icon.png", 512}, {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : pngs) {
    EXPECT_EQ(png_size(read_bytes(icon_dir() / name)), std::make_pair(size, size)) << name;
  }
  std::string ico = read_bytes(icon_dir() / "icon.ico");
  // An ICO file has a 6-byte header and 16 bytes for each image entry, so the bytes read below
  // exist once this holds.
  ASSERT_GT(ico.size(), 22u);
  // The length is given because the text begins with a NUL, which would otherwise end it at once.
  EXPECT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));
  EXPECT_EQ(uint8_t(ico[6]), 32);  // the first image is the 32 x 32 one
  EXPECT_EQ(uint8_t(ico[7]), 32);
  EXPECT_EQ(read_bytes(icon_dir() / "icon.icns").substr(0, 4), "icns");
}

TEST_F(ConfigContext, BuildSettingsAndUpdater) {
  EXPECT_EQ(context.dev_url, "http://localhost:5174/");
  EXPECT_EQ(context.dist_dir, "../dist");
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  // Only the scheme and the file name are fixed here; the host between them may change without
  // touching this test.
  EXPECT_TRUE(context.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(context.updater.endpoints[0].ends_with("/latest.json"));
  EXPECT_TRUE(context.updater.pubkey.empty() || context.updater.pubkey.size() == 152);
  EXPECT_NE(context.assets, nullptr);
}

}  // namespace
}  // namespace tolvek::config
