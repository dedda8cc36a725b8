/*
 * Produces the inputs that tests of signed updates need: throwaway key pairs, a payload that
 * begins like an ELF file, and signatures over it. SigningKeys makes them in its constructor by
 * running the minisign program in a temporary directory. The free functions then take a finished
 * signature apart into lines, change one line and join the lines again, without signing anew. A
 * failed command does not throw but leaves its text in problem, so a test has to look there before
 * it uses the keys or signatures.
 */
#pragma once
// Real minisign keys and signatures, made at test time with the minisign
// program, and the small edits that turn a good signature into a bad one.

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/test_files.h"
#include "common/base64.h"
#include "plugins/minisign.h"

namespace tolvek::testing_support {

inline std::string base64(std::string_view bytes) {
  // The macro's length counts the terminating NUL that sodium_bin2base64 writes: 3 bytes need 4
  // characters plus 1, so out starts at 5 and is cut back to 4 below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A final newline adds no empty line, so "a\nb\n" and "a\nb" both give two lines. Empty lines in
// between are kept, which keeps the indexes true to the file.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Rewrites bytes of the signature line (tag at 0, key id at 2).
inline std::string with_signature_bytes(const std::string& signature, size_t offset, std::string_view bytes) {
  auto lines = lines_of(signature);
  std::string decoded = base64_decode(lines.at(1)).value();
  // Replaces as many bytes as it inserts, so the decoded length holds as long as the range fits:
  // offset 2 with 8 bytes changes bytes 2 to 9.
  decoded.replace(offset, bytes.size(), bytes);
  lines[1] = base64(decoded);
  return joined(lines);
}

inline std::string with_key_id(const std::string& signature, const std::array<uint8_t, 8>& key_id) {
  return with_signature_bytes(signature, 2, std::string_view(reinterpret_cast<const char*>(key_id.data()), 8));
}

inline std::string with_algorithm(const std::string& signature, std::string_view tag) {
  return with_signature_bytes(signature, 0, tag);
}

inline std::string with_trusted_comment(const std::string& signature, const std::string& comment) {
  auto lines = lines_of(signature);
  // The global signature on the next line covers the old comment, so a different text here no
  // longer matches it.
  lines.at(2) = "trusted comment: " + comment;
  return joined(lines);
}

// The first 64 bytes of an ELF file: identification, type and machine,
// with the byte order the identification names.
inline std::string elf_header(uint8_t elf_class = 2, uint8_t byte_order = 1, uint16_t type = 3, uint16_t machine = 62) {
  std::string header(64, '\0');
  // The literal is split because a hex escape takes in all hex digits after it, and the E of ELF
  // is one.
  header.replace(0, 4,
                 "\x7f"
                 "ELF");
  header[4] = static_cast<char>(elf_class);
  header[5] = static_cast<char>(byte_order);
  header[6] = 1;  // identification version
  // Machine 62 is 0x003E: bytes 18 and 19 become 3E 00 in little-endian order and 00 3E in
  // big-endian.
  const auto put16 = [&](size_t at, uint16_t value) {
    const bool big = byte_order == 2;
    header[at + (big ? 1 : 0)] = static_cast<char>(value & 0xFF);
    header[at + (big ? 0 : 1)] = static_cast<char>(value >> 8);
  };
  put16(16, type);
  put16(18, machine);
  header[byte_order == 2 ? 23 : 20] = 1;  // e_version
  return header;
}

// The update file name a signature's trusted comment must give.
inline std::string update_comment(const std::string& version, const std::string& platform = "linux-x86_64") {
  return "timestamp:1740819600\tfile:velkaro-tolvek_" + version + "_" + platform + "\thashed";
}

struct MinisignKey {
  std::string secret_path;
  std::string pubkey_file;
  std::string pubkey_setting;  // what the build setting holds
  std::array<uint8_t, 8> key_id{};
};

class SigningKeys {
 public:
  SigningKeys() {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
      problem = "minisign is not installed (scripts/install-deps installs it)";
      return;
    }
    ours = make_key("ours");
    other = make_key("other");
    // An executable-like payload larger than a few chunks.
    payload = elf_header();
    for (int i = 0; i < 300; ++i) payload += "# remplissage " + std::to_string(i) + "\n";
    signature = sign(ours, payload, update_comment("0.4.0"));
    legacy_signature = sign(ours, payload, update_comment("0.4.0"), true);
    other_signature = sign(other, payload, update_comment("0.4.0"));
  }

  // A minisign signature file of `bytes` with `trusted_comment`; legacy:
  // the file itself is signed rather than its BLAKE2b hash.
  std::string sign(const MinisignKey& key, const std::string& bytes, const std::string& trusted_comment,
                   bool legacy = false) {
    const std::string file = dir.path() + "/signed-" + std::to_string(++serial_);
    write_text(file, bytes);
    const std::string out = file + ".minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + key.secret_path + "' -m '" + file + "' -x '" +
        out + "' -t '" + trusted_comment + "'");
    return read_text(out);
  }

  TempDir dir;
  MinisignKey ours, other;
  std::string payload, signature, legacy_signature, other_signature;
  std::string problem;

 private:
  MinisignKey make_key(const std::string& name) {
    MinisignKey key;
    key.secret_path = dir.path() + "/" + name + ".key";
    const std::string pub = dir.path() + "/" + name + ".pub";
    run("minisign -G -W -p '" + pub + "' -s '" + key.secret_path + "'");
    key.pubkey_file = read_text(pub);
    key.pubkey_setting = base64(key.pubkey_file);
    const auto lines = lines_of(key.pubkey_file);
    if (lines.size() >= 2) {
      // The second line decodes to 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all.
      // With another size key_id stays zero.
      const auto decoded = base64_decode(lines[1]);
      if (decoded && decoded->size() == 42) std::memcpy(key.key_id.data(), decoded->data() + 2, 8);
    }
    return key;
  }

  void run(const std::string& command) {
    // Input comes from /dev/null so that a prompt meets end of file instead of hanging the test.
    // Only the first failure is kept, as later ones may just follow from it.
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0 && problem.empty())
      problem = "failed: " + command;
  }

  int serial_ = 0;
};

}  // namespace tolvek::testing_support
