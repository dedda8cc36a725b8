/*
 * Assembles the application's fixed configuration: identity, windows, content security policy,
 * tray, updater settings, permissions and window icon. The helpers each build or check one part,
 * and build_context puts them together, stopping with an error at the first part that is invalid
 * or cannot be read. Separately, policy_with_script_hashes extends a policy text so that given
 * inline scripts may run. It works on any policy handed to it, not just the one built here.
 */
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "config/asset_table.h"
#include "config/context.h"
#include "config/permissions.h"

// Build settings, given by the build (native/src/config/CMakeLists.txt).
#ifndef TOLVEK_DEV_URL
#error "TOLVEK_DEV_URL must be defined by the build"
#endif
#ifndef TOLVEK_DEV_BUILD
// Without this setting the build counts as a non-development one; the address above has no such
// fallback.
#define TOLVEK_DEV_BUILD 0
#endif

namespace tolvek::config {
namespace {

// Every window gets the same text; WebKitGTK has no use for it, but the
// shell keeps it beside the other attributes of the window.
struct Directive {
  std::string_view name;
  std::vector<std::string> sources;
};

// Sources follow their directive's name after a blank and directives are parted by "; ", with none
// at the end: "default-src 'self' asset:; script-src 'self'". policy_with_script_hashes relies on
// the same ";" to find its directive.
std::string join_policy(const std::vector<Directive>& directives) {
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

std::string content_security_policy() {
  const std::string self = "'self'";
  const std::string asset_scheme = "asset:";
  const std::string shell_scheme = "tolvek:";
  const std::string asset_http = "http://asset.localhost";
  const std::string asset_https = "https://asset.localhost";
  const std::string loopback_http = "http://localhost:*";
  const std::string loopback_ws = "ws://localhost:*";
  const std::string service_https = std::string("https://*.") + TOLVEK_SERVICE_DOMAIN;
  const std::string service_wss = std::string("wss://*.") + TOLVEK_SERVICE_DOMAIN;
  // Listed only: the interface bundles its fonts and style sheets itself.
  const std::string font_styles = std::string("https://") + TOLVEK_WEBFONT_STYLE_HOST;
  const std::string font_files = std::string("https://") + TOLVEK_WEBFONT_FILE_HOST;
  return join_policy({
      {"default-src", {self, asset_scheme}},
      {"script-src", {self}},
      {"style-src", {self, "'unsafe-inline'", font_styles}},
      {"font-src", {self, shell_scheme, asset_scheme, asset_http, asset_https, "data:", font_files}},
      {"connect-src", {self, loopback_http, loopback_ws, service_https, service_wss}},
      {"img-src", {self, "data:", asset_scheme, asset_http, asset_https, "https:"}},
      {"media-src", {self, asset_scheme, asset_http, asset_https, loopback_http, service_https}},
      // Neither is used by the application: an injected <base> or form
      // cannot send its requests elsewhere.
      {"base-uri", {"'none'"}},
      {"form-action", {"'none'"}},
  });
}

// Takes the whole text or fails: "80a" is refused because from_chars stops before the end, and
// "080" for its leading zero. A lone "0" passes, so the caller checks the range itself.
bool parse_number(std::string_view text, int& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "http://host:port/path": the scheme, a host and a path are required.
Status check_dev_url(std::string_view url) {
  auto fail = [&] { return make_error("adresse du serveur de développement invalide : " + std::string(url)); };
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return fail();
  std::string_view scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return fail();
  std::string_view rest = url.substr(scheme_end + 3);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return fail();
  std::string_view authority = rest.substr(0, slash);
  std::size_t colon = authority.rfind(':');
  std::string_view host = authority.substr(0, colon);
  if (host.empty()) return fail();
  if (colon != std::string_view::npos) {
    int port = 0;
    if (!parse_number(authority.substr(colon + 1), port) || port < 1 || port > 65535) return fail();
  }
  return {};
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "";
  w.width = 987;
  w.height = 680;
  w.min_width = 800;
  w.min_height = 494;
  w.center = true;
  w.maximizable = false;
  return w;
}

struct Size {
  double width, height;
};

// The overlay and the widget: hidden, frameless, transparent, always on top
// on every workspace, out of the taskbar and not focused when created.
WindowConfig floating_window(std::string label, std::string url, std::string title, Size initial,
                             Size min, Size max) {
  WindowConfig w;
  w.label = std::move(label);
  w.url = std::move(url);
  w.title = std::move(title);
  w.width = initial.width;
  w.height = initial.height;
  w.min_width = min.width;
  w.min_height = min.height;
  w.max_width = max.width;
  w.max_height = max.height;
  w.visible = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.visible_on_all_workspaces = true;
  w.skip_taskbar = true;
  w.focus = false;
  return w;
}

// The overlay starts at its minimum size, 260 by 64, and its limits let it grow to 900 by 1200.
// The widget has limits too, but is made non-resizable after the shared settings are applied.
std::vector<WindowConfig> windows() {
  WindowConfig overlay = floating_window("overlay", "index.html?view=overlay", "Velkaro Tolvek Overlay", {260, 64},
                                         {260, 64}, {900, 1200});
  WindowConfig widget = floating_window("ambient-widget", "index.html?view=ambient-widget",
                                        "Consultation ambiante", {300, 248}, {280, 180}, {360, 320});
  widget.resizable = false;
  return {main_window(), std::move(overlay), std::move(widget)};
}

Result<Image> icon(std::string_view name) {
  for (const auto& image : embedded_icons()) {
    if (image.name != name) continue;
    // Four bytes per pixel: a 32 by 32 picture must decompress to exactly 4096 bytes, or
    // decompress fails. The width is widened first so that the product is not computed in 32 bits.
    auto rgba = decompress(image.compressed_rgba, std::size_t{image.width} * image.height * 4);
    if (!rgba) return make_error("icône " + std::string(name) + " illisible : " + rgba.error());
    return Image{image.width, image.height, std::vector<uint8_t>(rgba->begin(), rgba->end())};
  }
  return make_error("icône absente de l'exécutable : " + std::string(name));
}

}  // namespace

// Adds the hashes to the first script-src directive, or appends one when the policy has none. With
// the hash h, "script-src 'self'; img-src data:" becomes "script-src 'self' 'sha256-h'; img-src
// data:". Later script-src directives stay as they are, since browsers heed only the first of a
// name.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> hashes) {
  // Each source brings its own leading blank, so the text can follow a directive directly; without
  // hashes it stays empty.
  std::string sources;
  for (std::string_view hash : hashes) {
    sources += " 'sha256-";
    sources += hash;
    sources += '\'';
  }
  constexpr std::string_view kScriptSrc = "script-src";
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = policy.substr(start, end - start);
    std::size_t name_at = directive.find_first_not_of(' ');
    if (name_at != std::string_view::npos) {
      std::string_view name = directive.substr(name_at);
      // The name ends at the first blank and is compared whole, so "script-src-elem" is not taken
      // for "script-src".
      name = name.substr(0, name.find(' '));
      if (name == kScriptSrc) {
        std::string out(policy.substr(0, end));
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += sources;
        // The rest begins with the ";" that ended the directive, or is empty when it was the last
        // one.
        out += policy.substr(end);
        return out;
      }
    }
    start = end + 1;
  }
  // A script-src replaces default-src for scripts instead of adding to it, so 'self' is listed
  // here beside the hashes. From "default-src 'self'" and h comes "default-src 'self'; script-src
  // 'self' 'sha256-h'".
  std::string out(policy);
  if (!out.empty()) out += "; ";
  out += kScriptSrc;
  out += " 'self'";
  out += sources;
  return out;
}

// A failed check returns its error text at once, and the partly filled context is dropped.
Result<AppContext> build_context(const AssetTable& assets) {
  AppContext context;
  context.identity = Identity{
      .product_name = "Velkaro Tolvek",
      .version = std::string(kVersion),
      .version_major = kVersionMajor,
      .version_minor = kVersionMinor,
      .version_patch = kVersionPatch,
      .identifier = "com.velkaro.tolvek",
      .package_name = "velkaro-tolvek",
      .authors = "Velkaro",
      .description = "Velkaro Tolvek - Application de dictée vocale médicale",
  };
  context.windows = windows();
  context.csp = content_security_policy();

  context.tray.icon_path = "icons/icon.png";
  context.tray.tooltip = "Velkaro Tolvek";
  context.dev_url = TOLVEK_DEV_URL;
  if (auto ok = check_dev_url(context.dev_url); !ok) return make_error(ok.error());
  context.dist_dir = "../dist";
  context.dev_build = TOLVEK_DEV_BUILD != 0;

  context.updater = updater_build_settings();

  context.permissions = permission_table();
  // Each window pattern is checked here, so that a malformed one fails the whole build of the
  // context instead of going unnoticed in the table.
  for (const auto& entry : context.permissions) {
    for (const auto& pattern : entry.windows) {
      if (auto ok = check_window_pattern(pattern); !ok) return make_error(ok.error());
    }
  }

  // Only the address is taken, so the table must outlive the context and whatever reads assets
  // through it.
  context.assets = &assets;
  auto window_icon = icon("32x32.png");
  if (!window_icon) return make_error(window_icon.error());
  context.default_window_icon = std::move(*window_icon);
  return context;
}

}  // namespace tolvek::config
