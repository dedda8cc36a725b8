#pragma once
// Shared by the config tests: the fixture folder and an independent SHA-256
// (OpenSSL here, whereas the build tool uses libsodium).

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/context.h"

namespace tolvek::config::testing {

inline std::filesystem::path fixture_dir() { return TOLVEK_CONFIG_FIXTURE_DIR; }
inline std::filesystem::path icon_dir() { return TOLVEK_CONFIG_ICON_DIR; }

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string openssl_sha256_base64(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[64] = {};
  int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(written));
}

// The context over the fixture table, built afresh for each test.
class BuiltContext : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_context();
    ASSERT_TRUE(built.ok()) << built.error();
    context = std::move(*built);
  }
  AppContext context;
};

}  // namespace tolvek::config::testing
