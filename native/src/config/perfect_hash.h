#pragma once
// The hash shared by the build tool, which searches the displacements, and
// by the lookup at run time. Both sides must compute exactly the same values:
// change this file and every table is rebuilt with it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvek::config::perfect_hash {

// FNV-1a over the key, seeded, then a final avalanche so that the low bits
// (used by the modulo) depend on every byte.
constexpr uint64_t hash(uint64_t seed, std::string_view key) {
  uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

constexpr std::size_t bucket_of(std::string_view key, std::size_t bucket_count) {
  return static_cast<std::size_t>(hash(0, key) % bucket_count);
}

constexpr std::size_t slot_of(std::string_view key, uint32_t displacement, std::size_t slot_count) {
  return static_cast<std::size_t>(hash(displacement, key) % slot_count);
}

// The only slot where the key can be stored; slot_count must not be 0.
constexpr std::size_t lookup_slot(std::span<const uint32_t> displacements, std::size_t slot_count,
                                  std::string_view key) {
  return slot_of(key, displacements[bucket_of(key, displacements.size())], slot_count);
}

}  // namespace tolvek::config::perfect_hash
