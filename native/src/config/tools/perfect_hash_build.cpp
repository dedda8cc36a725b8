/*
 * Builds the table that perfect_hash::lookup_slot is made to read: one displacement per bucket
 * and, for each slot, the index of its key. There are exactly as many slots as keys, so a finished
 * table has no free slot. Each attempt starts afresh with twice as many buckets, until every key
 * is placed or the limit is passed.
 */
#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "config/perfect_hash.h"
#include "config/tools/tooling.h"

namespace tolvek::config::tooling {

// Hash and displace: keys fall into buckets by one hash; the buckets, the
// fullest first, each search the displacement that sends all their keys to
// free slots. About four keys a bucket keeps the search short.
Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys) {
  PerfectHash table;
  const std::size_t n = keys.size();
  if (n == 0) return table;
  // Equal keys hash alike under any displacement, so the search could never separate them.
  if (std::unordered_set<std::string>(keys.begin(), keys.end()).size() != n) {
    return make_error("duplicate keys in the asset table");
  }
  constexpr uint32_t kMaxDisplacement = 1u << 24;
  // For 10 keys this tries 3, 6, 12 and 24 buckets; 48 would exceed 4 * 10.
  for (std::size_t bucket_count = (n + 3) / 4; bucket_count <= 4 * n; bucket_count *= 2) {
    std::vector<std::vector<uint32_t>> buckets(bucket_count);
    for (uint32_t i = 0; i < n; ++i) {
      buckets[perfect_hash::bucket_of(keys[i], bucket_count)].push_back(i);
    }
    std::vector<uint32_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return buckets[a].size() > buckets[b].size(); });

    table.displacements.assign(bucket_count, 0);
    std::vector<uint32_t> slots(n, UINT32_MAX);
    bool placed_all = true;
    for (uint32_t bucket : order) {
      // The order is by falling size, so the remaining buckets are empty too and keep displacement
      // 0.
      if (buckets[bucket].empty()) break;
      bool placed = false;
      std::vector<std::size_t> chosen;
      // Seed 0 is the one bucket_of uses, so the search starts at 1.
      for (uint32_t d = 1; d < kMaxDisplacement && !placed; ++d) {
        chosen.clear();
        placed = true;
        for (uint32_t key : buckets[bucket]) {
          std::size_t slot = perfect_hash::slot_of(keys[key], d, n);
          // slots knows only the buckets already placed; chosen catches two keys of this bucket
          // that fall on one slot.
          if (slots[slot] != UINT32_MAX ||
              std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) {
            placed = false;
            break;
          }
          chosen.push_back(slot);
        }
        if (placed) {
          table.displacements[bucket] = d;
          for (std::size_t k = 0; k < chosen.size(); ++k) slots[chosen[k]] = buckets[bucket][k];
        }
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) {
      table.slots = std::move(slots);
      return table;
    }
  }
  return make_error("no perfect hash found for the asset table");
}

}  // namespace tolvek::config::tooling
