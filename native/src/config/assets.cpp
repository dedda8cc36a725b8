#include <brotli/decode.h>

#include "config/asset_table.h"
#include "config/perfect_hash.h"

namespace tolvek::config {

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
  if (table.slots.empty() || table.displacements.empty()) return nullptr;
  std::size_t slot = perfect_hash::lookup_slot(table.displacements, table.slots.size(), path);
  uint32_t index = table.slots[slot];
  if (index >= table.assets.size()) return nullptr;
  const EmbeddedAsset& asset = table.assets[index];
  return asset.path == path ? &asset : nullptr;
}

Result<std::string> decompress(std::string_view compressed, std::size_t expected_size) {
  std::string out(expected_size, '\0');
  std::size_t decoded_size = expected_size;
  // One extra byte of room would hide a stream longer than recorded, so the
  // decoder gets exactly the recorded size and must end the stream in it.
  BrotliDecoderResult result = BrotliDecoderDecompress(
      compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()), &decoded_size,
      reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return make_error("données compressées illisibles");
  }
  if (decoded_size != expected_size) return make_error("taille décompressée inattendue");
  return out;
}

}  // namespace tolvek::config
