/*
 * Checks that a downloaded file is the release the feed announced and a program for this platform.
 * check_update_binding() compares the name in the signed comment with the one update_file_name()
 * builds; check_linux_executable() reads a few ELF header fields.
 */
#include "plugins/update_file.h"

#include <vector>

namespace tolvek::plugins {

namespace {

constexpr std::string_view kFileField = "file:";

// The fields are views into `text`, which must outlive them. Runs of separators give no empty
// fields.
std::vector<std::string_view> fields_of(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // The last field has no separator after it: find_first_of gives npos, which min() cuts to the
    // text's size.
    const size_t end = std::min(text.find_first_of(" \t", start), text.size());
    fields.push_back(text.substr(start, end - start));
    at = end;
  }
  return fields;
}

// The caller makes sure that at + 1 is inside the file. Bytes 0x3E 0x00 give 62.
uint16_t little_endian_16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::string update_file_name(std::string_view version, std::string_view target) {
  return "velkaro-tolvek_" + std::string(version) + "_" + std::string(target);
}

Status check_update_binding(std::string_view trusted_comment, std::string_view version, std::string_view target) {
  std::vector<std::string_view> named;
  for (const auto field : fields_of(trusted_comment)) {
    if (field.starts_with(kFileField)) named.push_back(field.substr(kFileField.size()));
  }
  const std::string expected = update_file_name(version, target);
  // Two "file:" fields are refused like none, so there is no choosing between names.
  if (named.size() != 1)
    return make_error("la signature ne nomme pas un fichier de mise à jour unique (attendu : " + expected + ")");
  if (named.front() != expected)
    return make_error("la signature est celle de « " + std::string(named.front()) + " », pas de « " + expected +
                      " » annoncé par le flux");
  return {};
}

Status check_linux_executable(std::span<const uint8_t> file) {
  constexpr size_t kHeaderSize = 64;
  constexpr uint8_t kClass64 = 2, kLittleEndian = 1;
  constexpr uint16_t kExecutable = 2, kPositionIndependent = 3, kX86_64 = 62;
  const auto refused = [](std::string_view why) {
    return make_error("le fichier de mise à jour n'est pas un exécutable Linux x86-64 (" + std::string(why) + ")");
  };
  // The size is tested first; it covers the reads below, which go up to byte 19.
  if (file.size() < kHeaderSize || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F')
    return refused("pas un fichier ELF");
  if (file[4] != kClass64) return refused("pas en 64 bits");
  if (file[5] != kLittleEndian) return refused("ordre des octets inattendu");
  const uint16_t type = little_endian_16(file, 16);
  if (type != kExecutable && type != kPositionIndependent) return refused("pas un programme");
  if (little_endian_16(file, 18) != kX86_64) return refused("autre processeur");
  return {};
}

}  // namespace tolvek::plugins
