#pragma once
// What the updater reads before it downloads anything: versions, the
// addresses it agrees to fetch, and the update feed.
//
// The feed (JSON):
//   {"version": "0.4.0", "notes": "…", "pub_date": "2025-03-01T09:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// `signature` is the base64 of the minisign signature file of the file at
// `url`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvek::plugins {

inline constexpr std::string_view kUpdateTarget = "linux-x86_64";

struct SemanticVersion {
  unsigned long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
};

// "1.2.3", "v1.2.3", "1.2.3-rc.1", "1.2.3+build" (build metadata ignored).
Result<SemanticVersion> parse_semantic_version(std::string_view text);
// Precedence by the semantic-versioning rules: <0, 0, >0.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// HTTPS anywhere; plain HTTP only to localhost or 127.0.0.1 (the local
// backend in tests and local runs). No user information in the address.
Status check_update_address(std::string_view url);

// The address a redirect points at: absolute, or a path on the same origin.
Result<std::string> resolve_redirect(std::string_view from, std::string_view location);

struct FeedUpdate {
  std::string version;
  std::string date;  // as the feed gives it; may be empty
  std::string body;  // release notes; may be empty
  std::string url;
  std::string signature;  // the signature file's text (decoded from base64)
};

// nullopt when the feed's version is not newer than `current`. Fails on a
// malformed feed, a newer version without an entry for `target`, or an
// entry whose address is not acceptable.
Result<std::optional<FeedUpdate>> read_update_feed(std::string_view feed_text, const SemanticVersion& current,
                                                   std::string_view target = kUpdateTarget);

}  // namespace tolvek::plugins
