/*
 * Prepares file contents for an asset table: a base64 SHA-256 digest, a content type chosen from
 * the file name, and Brotli compression. The functions do not depend on one another, share no
 * changing state and work on whole buffers in memory.
 */
#include <brotli/encode.h>
#include <sodium.h>

#include <array>

#include "common/base64.h"
#include "common/text.h"
#include "config/tools/tooling.h"

namespace tolvek::config::tooling {

// Encodes the 32 raw digest bytes, not their hex text, as a CSP 'sha256-' source requires.
std::string sha256_base64(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return base64_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"webp", "image/webp"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"ico", "image/x-icon"},
      {"wav", "audio/wav"},
      {"mp3", "audio/mpeg"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
  };
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  // A leading dot starts no extension, so ".html" gets the fallback type. Only the last extension
  // counts: "app.js.map" is looked up as "map".
  if (dot != std::string_view::npos && dot > 0) {
    const std::string extension = lower(name.substr(dot + 1));
    for (const auto& type : kTypes) {
      if (type.extension == extension) return type.content_type;
    }
  }
  return "application/octet-stream";
}

Result<std::string> brotli_compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  if (out.empty()) out.resize(16);
  // Holds the buffer's capacity on the way in and the number of bytes written on the way out,
  // which the final resize trims to.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return make_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

}  // namespace tolvek::config::tooling
