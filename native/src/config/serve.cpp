#include <string>
#include <vector>

#include "config/asset_table.h"
#include "config/context.h"

namespace tolvek::config {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The request's path without query and fragment, percent-escapes decoded
// (file names reach us escaped in the URL, the table holds them plain).
std::string request_key(std::string_view request_path) {
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string key;
  key.reserve(request_path.size() + 1);
  if (!request_path.starts_with('/')) key += '/';
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    char c = request_path[i];
    if (c == '%' && i + 2 < request_path.size()) {
      int high = hex_value(request_path[i + 1]);
      int low = hex_value(request_path[i + 2]);
      if (high >= 0 && low >= 0) {
        key += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    key += c;
  }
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

}  // namespace

Result<ServedAsset> AppContext::serve(std::string_view request_path) const {
  if (!assets) return make_error("aucune table de fichiers web dans la configuration");
  const EmbeddedAsset* asset = find_with_fallbacks(*assets, request_path);
  if (!asset) return make_error("fichier web introuvable : " + std::string(request_path));
  auto body = decompress(asset->compressed, asset->size);
  if (!body) return make_error(std::string(asset->path) + " : " + body.error());

  ServedAsset served{std::string(asset->path), std::string(asset->content_type), std::move(*body),
                     std::nullopt};
  if (is_html(asset->content_type)) {
    std::vector<std::string_view> hashes(asset->inline_script_hashes.begin(),
                                         asset->inline_script_hashes.end());
    for (const auto& script : assets->injected) hashes.push_back(script.sha256_base64);
    served.content_security_policy = policy_with_script_hashes(csp, hashes);
  }
  return served;
}

}  // namespace tolvek::config
