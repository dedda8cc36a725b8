#pragma once
// Checking minisign signatures (Ed25519): the public-key file, the
// signature file with its trusted comment, and the file they cover.
//
// Thread-safe: nothing here keeps state.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvek::plugins {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// The two-line public-key file: "untrusted comment: …", then the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// The build setting: base64 of that file.
Result<MinisignPublicKey> decode_minisign_public_key_setting(std::string_view base64_file);

// The key id as minisign prints it (16 upper-case hexadecimal digits).
std::string minisign_key_id_text(const std::array<uint8_t, 8>& key_id);

// Checks, in this order: the algorithm tag ("ED": BLAKE2b-512 of the file
// is signed; "Ed": the file itself), the key id, the signature over the
// file, the global signature over that signature and the trusted comment.
// Each failure has its own French text. Answers the trusted comment, which
// the global signature has vouched for.
Result<std::string> verify_minisign(std::span<const uint8_t> file, std::string_view signature_file_text,
                                    const MinisignPublicKey& key);

}  // namespace tolvek::plugins
