#pragma once
// The pieces of the asset-table build tool, kept in a library of their own so
// that the tests exercise them directly.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvek::config::tooling {

// Base64 of the SHA-256 digest: the form of a 'sha256-…' policy source.
std::string sha256_base64(std::string_view bytes);

// The exact text of every inline <script> (one without a src attribute) of
// an HTML page, in page order. Comments are skipped.
std::vector<std::string> inline_scripts(std::string_view html);

// The content type served for a file, from its extension.
std::string_view content_type_for(std::string_view path);

// Brotli at the highest quality.
Result<std::string> brotli_compress(std::string_view bytes);

// A minimal perfect hash over distinct keys (see config/perfect_hash.h).
struct PerfectHash {
  std::vector<uint32_t> displacements;  // one per bucket
  std::vector<uint32_t> slots;          // slot -> key index
};
Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys);

struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::string rgba;  // width * height * 4 bytes, rows top to bottom
};
// Any PNG, converted to 8-bit RGBA.
Result<RgbaImage> decode_png(const std::string& path);

}  // namespace tolvek::config::tooling
