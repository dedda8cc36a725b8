#pragma once
// The embedded web assets as the build tool lays them out: every file of the
// built user interface, brotli-compressed, found through a minimal perfect
// hash computed at build time. The table itself is plain constant data; the
// code that reads it lives in tolvek_config so that a test can hand it a
// table generated from a small fixture folder.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/context.h"

namespace tolvek::config {

struct EmbeddedAsset {
  std::string_view path;          // from the root of the web folder: "/index.html"
  std::string_view content_type;  // from the file's extension
  std::string_view compressed;    // brotli stream
  std::size_t size = 0;           // bytes once decompressed
  // Base64 SHA-256 of each inline script of an HTML page, in page order.
  std::span<const std::string_view> inline_script_hashes;
};

struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  // Minimal perfect hash: one displacement per bucket; slots[i] is the index
  // into assets of the key that hashes to slot i.
  std::span<const uint32_t> displacements;
  std::span<const uint32_t> slots;
  // Scripts the bridge injects into every page. Each source is followed by a
  // NUL byte in memory, so source.data() is also a C string.
  std::span<const InjectedScript> injected;
};

// A picture decoded at build time, kept brotli-compressed as raw RGBA.
struct EmbeddedImage {
  std::string_view name;
  uint32_t width = 0, height = 0;
  std::string_view compressed_rgba;
};

// The asset stored under exactly this path, or nullptr. One hash, one
// comparison.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path);

// The brotli stream decompressed; fails when the data is damaged or its
// size differs from the one recorded.
Result<std::string> decompress(std::string_view compressed, std::size_t expected_size);

// The application's icons (native/config/icons), decoded when building.
std::span<const EmbeddedImage> embedded_icons();

namespace detail {
// Defined by the generated source of whichever asset library is linked.
const AssetTable& generated_asset_table();
}  // namespace detail

}  // namespace tolvek::config
