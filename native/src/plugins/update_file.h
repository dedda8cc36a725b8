#pragma once
// What a verified update file must also be before it replaces the running
// executable: the file its signature names for the version the feed
// announces, and an executable this machine can run.
//
// A release is signed with a trusted comment that names it, e.g.
//   trusted comment: timestamp:1740819600	file:velkaro-tolvek_0.4.0_linux-x86_64
// which is what minisign writes by itself for a file of that name. The
// trusted comment is covered by the signature, so the version and platform
// it names cannot be changed without the key, unlike the feed's.
//
// Thread-safe: nothing here keeps state.

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvek::plugins {

// "velkaro-tolvek_<version>_<target>".
std::string update_file_name(std::string_view version, std::string_view target);

// The trusted comment's fields are separated by spaces or tabs; exactly one
// is "file:…", and it names update_file_name(version, target) exactly.
Status check_update_binding(std::string_view trusted_comment, std::string_view version, std::string_view target);

// An ELF file of 64-bit class, little-endian, for x86-64, of the executable
// or position-independent executable type.
Status check_linux_executable(std::span<const uint8_t> file);

}  // namespace tolvek::plugins
