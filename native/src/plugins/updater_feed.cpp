/*
 * Turns feed text into either nothing or a complete FeedUpdate, without touching the network or
 * the disk. read_update_feed drives the work: it parses the announced version, compares it with
 * the current one, and goes on to the platform entry only when the version is newer. The entry's
 * address must then pass check_update_address. That check and resolve_redirect both rely on
 * split_address, so they read an address the same way. No state is kept between calls, and
 * refusals come back as Result errors.
 */
#include "plugins/updater_feed.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/text.h"
#include "plugins/minisign.h"

namespace tolvek::plugins {

namespace {

using Json = nlohmann::ordered_json;

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Leading zeros are refused: "0" and "10" pass, "01" does not. A number too large for unsigned
// long makes from_chars report an error, so it gives nullopt rather than a wrapped value.
std::optional<unsigned long> numeric_part(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", which lets the version parser refuse the
// gap. The pieces are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// `authority` is a view into the address given to split_address and keeps its port and letter
// case; `scheme` and `host` are lowercase copies, made for comparing, and `host` has no port.
struct Address {
  std::string scheme;
  std::string_view authority;
  std::string host;
};

Result<Address> split_address(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return make_error("adresse de mise à jour invalide");
  Address address;
  address.scheme = lower(url.substr(0, scheme_end));
  std::string_view rest = url.substr(scheme_end + 3);
  address.authority = rest.substr(0, rest.find_first_of("/?#"));
  // This comes before the host is cut out: in "user:pw@host" the cut at ':' would take "user" for
  // the host.
  if (address.authority.find('@') != std::string_view::npos)
    return make_error("adresse de mise à jour refusée : identifiants dans l'adresse");
  std::string_view host = address.authority;
  if (host.starts_with('[')) {
    // A bracketed IPv6 host contains colons itself, so it ends at ']': "[::1]:8080" gives "[::1]".
    // Without a ']' the npos + 1 wraps to 0, and the empty host is refused below.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty()) return make_error("adresse de mise à jour invalide : hôte absent");
  address.host = lower(host);
  return address;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto refused = [&] { return make_error("numéro de version invalide : « " + std::string(text) + " »"); };
  std::string_view rest = text;
  if (rest.starts_with('v')) rest.remove_prefix(1);
  // Build metadata goes first because it may hold a '-': "1.2.3+a-b" must not be read as having a
  // pre-release.
  rest = rest.substr(0, rest.find('+'));
  SemanticVersion version;
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto identifier : split(rest.substr(dash + 1), '.')) {
      if (identifier.empty()) return refused();
      // Catches digits with a leading zero or too large a value, as in "1.2.3-rc.01".
      // compare_versions can then count on numeric_part accepting each all-digit identifier of a
      // parsed version.
      if (all_digits(identifier) && !numeric_part(identifier)) return refused();
      version.prerelease.emplace_back(identifier);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) return refused();
  const auto major = numeric_part(core[0]), minor = numeric_part(core[1]), patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return refused();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  for (const auto& [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release comes before its release.
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
  // The first identifier that differs decides. For rc.2 against rc.10, "rc" ties, then 2 < 10
  // gives -1; compared as text, "10" would come before "2".
  for (size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    const auto nx = numeric_part(x), ny = numeric_part(y);
    if (nx && ny) {
      if (*nx != *ny) return *nx < *ny ? -1 : 1;
    } else if (nx || ny) {
      return nx ? -1 : 1;  // numeric identifiers rank lower
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // All shared identifiers are equal, so the longer list ranks higher: 1.0.0-rc comes before
  // 1.0.0-rc.1.
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

Status check_update_address(std::string_view url) {
  auto address = split_address(url);
  if (!address) return make_error(address.error());
  if (address->scheme == "https") return {};
  const auto& host = address->host;
  // The whole host must match, so "localhost.example" is refused, while any port is accepted
  // because `host` leaves it out.
  if (address->scheme == "http" && (host == "localhost" || host == "127.0.0.1" || host == "[::1]")) return {};
  return make_error("adresse de mise à jour refusée : seul HTTPS est accepté");
}

Result<std::string> resolve_redirect(std::string_view from, std::string_view location) {
  if (location.empty()) return make_error("redirection sans destination");
  if (location.find("://") != std::string_view::npos) return std::string(location);
  // A "//host/path" destination would change the host, and a relative path would have to be merged
  // with the path of `from`; neither is resolved here.
  if (!location.starts_with('/') || location.starts_with("//"))
    return make_error("redirection de mise à jour non prise en charge");
  auto address = split_address(from);
  if (!address) return make_error(address.error());
  return address->scheme + "://" + std::string(address->authority) + std::string(location);
}

Result<std::optional<FeedUpdate>> read_update_feed(std::string_view feed_text, const SemanticVersion& current,
                                                   std::string_view target) {
  const auto malformed = [](std::string_view detail) {
    return make_error("flux de mise à jour invalide : " + std::string(detail));
  };
  // With exceptions off, unparsable text yields a discarded value, which is not an object and so
  // fails the next test.
  const Json feed = Json::parse(feed_text, nullptr, /*allow_exceptions=*/false);
  if (!feed.is_object()) return malformed("objet JSON attendu");
  const auto version_text = feed.find("version");
  if (version_text == feed.end() || !version_text->is_string()) return malformed("version absente");
  auto version = parse_semantic_version(version_text->get<std::string>());
  if (!version) return malformed(version.error());
  // Returning here, before the platforms are read, means that a feed with the same or an older
  // version is no error even when it has no entry for `target`.
  if (compare_versions(*version, current) <= 0) return std::optional<FeedUpdate>();

  FeedUpdate update;
  update.version = version_text->get<std::string>();
  if (update.version.starts_with('v')) update.version.erase(0, 1);
  for (const auto& [key, field] : {std::pair{"notes", &update.body}, std::pair{"pub_date", &update.date}}) {
    const auto it = feed.find(key);
    // A null counts as absent and leaves the field empty; any other type that is not a string
    // fails the whole feed.
    if (it == feed.end() || it->is_null()) continue;
    if (!it->is_string()) return malformed(std::string(key) + " doit être un texte");
    *field = it->get<std::string>();
  }
  const auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object()) return malformed("platforms absent");
  const auto entry = platforms->find(std::string(target));
  if (entry == platforms->end())
    return make_error("la version " + update.version + " n'est pas publiée pour cette plateforme");
  if (!entry->is_object()) return malformed("entrée de plateforme invalide");
  const auto url = entry->find("url");
  const auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
    return malformed("url ou signature absente");
  update.url = url->get<std::string>();
  if (auto allowed = check_update_address(update.url); !allowed) return make_error(allowed.error());
  auto decoded = base64_decode(signature->get<std::string>());
  if (!decoded) return malformed("signature illisible");
  update.signature = std::move(*decoded);
  return std::optional<FeedUpdate>(std::move(update));
}

}  // namespace tolvek::plugins
