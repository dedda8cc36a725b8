#include <algorithm>
#include <string>
#include <vector>

#include "common/hex.h"
#include "config/asset_table.h"
#include "config/context.h"

namespace tolvek::config {
namespace {

// The request's path without query and fragment, percent-escapes decoded
// (file names reach us escaped in the URL, the table holds them plain).
std::string request_key(std::string_view request_path) {
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string key = percent_decode(request_path, /*plus_as_space=*/false);
  if (!request_path.starts_with('/')) key.insert(key.begin(), '/');
  return key;
}

const EmbeddedAsset* find_with_fallbacks(const AssetTable& table, std::string_view request_path) {
  std::string key = request_key(request_path);
  if (const EmbeddedAsset* asset = find_asset(table, key)) return asset;
  // "/docs/" and "/docs" name the same folder page.
  std::string base = key;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") {
    if (const EmbeddedAsset* asset = find_asset(table, base + ".html")) return asset;
  }
  if (const EmbeddedAsset* asset = find_asset(table, (base == "/" ? "" : base) + "/index.html")) {
    return asset;
  }
  // Client-side routes of the interface all answer the application page.
  return find_asset(table, "/index.html");
}

bool is_html(std::string_view content_type) { return content_type.starts_with("text/html"); }

// The bundler names every file of /assets/ after a hash of its content, so
// such a file never changes under its name: the web process keeps it, and
// what it made of it (a parsed style sheet, a compiled script, a decoded
// font), for every window and every later use, rather than asking again. Any
// other answer (the page, its fallbacks, the icons at fixed names) is asked
// again each time, so that an update's page is the one loaded.
constexpr std::string_view kHashedAssetsFolder = "/assets/";
constexpr std::string_view kImmutable = "max-age=31536000, immutable";
constexpr std::string_view kAskAgain = "no-cache";

}  // namespace

std::string_view cache_control_for(std::string_view served_path) {
  return served_path.starts_with(kHashedAssetsFolder) ? kImmutable : kAskAgain;
}

Result<ServedAsset> AppContext::serve(std::string_view request_path) const {
  if (!assets) return make_error("aucune table de fichiers web dans la configuration");
  const EmbeddedAsset* asset = find_with_fallbacks(*assets, request_path);
  if (!asset) return make_error("fichier web introuvable : " + std::string(request_path));
  auto body = decompress(asset->compressed, asset->size);
  if (!body) return make_error(std::string(asset->path) + " : " + body.error());

  ServedAsset served{std::string(asset->path), std::string(asset->content_type), std::move(*body), std::nullopt,
                     std::string(cache_control_for(asset->path))};
  if (is_html(asset->content_type)) {
    std::vector<std::string_view> hashes(asset->inline_script_hashes.begin(),
                                         asset->inline_script_hashes.end());
    for (const auto& script : assets->injected) hashes.push_back(script.sha256_base64);
    served.content_security_policy = policy_with_script_hashes(csp, hashes);
  }
  return served;
}

std::string_view AppContext::stored_assets() const {
  if (!assets) return {};
  const char* first = nullptr;
  const char* last = nullptr;
  for (const EmbeddedAsset& asset : assets->assets) {
    if (asset.compressed.empty()) continue;
    const char* begin = asset.compressed.data();
    const char* end = begin + asset.compressed.size();
    if (first == nullptr || std::less<>()(begin, first)) first = begin;
    if (last == nullptr || std::less<>()(last, end)) last = end;
  }
  if (first == nullptr) return {};
  return {first, static_cast<std::size_t>(last - first)};
}

}  // namespace tolvek::config
