/*
 * Reads minisign public keys and checks a signature file against the bytes it signs. Both formats
 * are text lines holding base64 blobs that begin with a two-byte algorithm tag and an eight-byte
 * key id. verify_minisign works from the outside in: layout, algorithm, key id, file signature,
 * then the signature over the trusted comment, and it hands that comment back only when both
 * signatures hold.
 */
#include "plugins/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "common/base64.h"
#include "common/hex.h"

namespace tolvek::plugins {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr size_t kTagSize = 2;
constexpr size_t kKeyIdSize = 8;
constexpr size_t kSignatureSize = crypto_sign_BYTES;
constexpr size_t kPrehashSize = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

constexpr std::string_view kUnreadableSignature = "signature de la mise à jour illisible";

// The file's lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// sodium_init returns 1 when the library is already set up, so calling this before each
// verification is fine; only a negative value is a failure.
bool sodium_ready() { return sodium_init() >= 0; }

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto refused = [] { return make_error("clé publique de mise à jour illisible"); };
  const auto lines = split_lines(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return refused();
  const auto decoded = base64_decode(lines[1]);
  // The exact size, 2 + 8 + 32 = 42 bytes, is what makes the fixed-offset copies below stay inside
  // the buffer.
  if (!decoded || decoded->size() != kTagSize + kKeyIdSize + crypto_sign_PUBLICKEYBYTES) return refused();
  if (decoded->compare(0, kTagSize, "Ed") != 0) return refused();
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), decoded->data() + kTagSize, kKeyIdSize);
  std::memcpy(key.key.data(), decoded->data() + kTagSize + kKeyIdSize, key.key.size());
  return key;
}

// Two layers of base64: the setting encodes the whole key file, whose second line is base64 in
// turn.
Result<MinisignPublicKey> decode_minisign_public_key_setting(std::string_view base64_file) {
  const auto file = base64_decode(base64_file);
  if (!file) return make_error("clé publique de mise à jour illisible");
  return parse_minisign_public_key(*file);
}

// Walks from the last byte to the first, high half of each byte first: bytes 01 02 03 04 05 06 07
// 08 print as 0807060504030201.
std::string minisign_key_id_text(const std::array<uint8_t, 8>& key_id) {
  std::string text;
  // minisign prints the id as a little-endian number.
  for (size_t i = key_id.size(); i-- > 0;) {
    text.push_back(hex_digit(key_id[i] >> 4, true));
    text.push_back(hex_digit(key_id[i], true));
  }
  return text;
}

Result<std::string> verify_minisign(std::span<const uint8_t> file, std::string_view signature_file_text,
                                    const MinisignPublicKey& key) {
  if (!sodium_ready()) return make_error("bibliothèque cryptographique indisponible");
  const auto lines = split_lines(signature_file_text);
  // Four lines are needed: untrusted comment, file signature, trusted comment, global signature.
  // The first is tested for its prefix only, and its text is covered by neither signature.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return make_error(std::string(kUnreadableSignature));
  const auto signature = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != kTagSize + kKeyIdSize + kSignatureSize || !global ||
      global->size() != kSignatureSize)
    return make_error(std::string(kUnreadableSignature));

  const std::string_view tag(signature->data(), kTagSize);
  // "ED" signs the BLAKE2b-512 digest of the file, "Ed" the file's bytes themselves.
  const bool prehashed = tag == "ED";
  if (!prehashed && tag != "Ed")
    return make_error("algorithme de signature de la mise à jour non pris en charge");

  std::array<uint8_t, 8> signer{};
  std::memcpy(signer.data(), signature->data() + kTagSize, kKeyIdSize);
  // The id is not covered by a signature, so a match proves nothing by itself; testing it first
  // gives an error that names both keys.
  if (signer != key.key_id)
    return make_error("la mise à jour est signée par une clé inconnue (" + minisign_key_id_text(signer) +
                      ") au lieu de la clé de l'application (" + minisign_key_id_text(key.key_id) + ")");

  const auto* file_signature = reinterpret_cast<const unsigned char*>(signature->data() + kTagSize + kKeyIdSize);
  int checked;
  if (prehashed) {
    std::array<unsigned char, kPrehashSize> digest{};
    crypto_generichash(digest.data(), digest.size(), file.data(), file.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(file_signature, digest.data(), digest.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(file_signature, file.data(), file.size(), key.key.data());
  }
  if (checked != 0) return make_error("la signature ne correspond pas au fichier de mise à jour");

  // The trusted comment is bound to the file's signature by the global one.
  const std::string_view trusted = lines[2].substr(kTrusted.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix or
  // line end. A comment of 10 bytes makes 74.
  std::string covered(reinterpret_cast<const char*>(file_signature), kSignatureSize);
  covered.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(covered.data()), covered.size(),
                                  key.key.data()) != 0)
    return make_error("le commentaire de confiance de la signature a été modifié");
  // Copied into a string, because `trusted` is a view into the caller's signature text.
  return std::string(trusted);
}

}  // namespace tolvek::plugins
