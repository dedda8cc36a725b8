/*
 * Checks how a run of bytes is narrowed to the whole memory pages inside it: the start goes up to
 * a page boundary, the end goes down to one, and there is no result when nothing lies between.
 */
#include "shell/stored_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tolvek::shell {
namespace {

constexpr std::size_t kPage = 4096;

// Addresses only: the function reads no byte of the run.
std::string_view run_at(std::uintptr_t address, std::size_t size) {
  return {reinterpret_cast<const char*>(address), size};
}

TEST(StoredPages, OnlyPagesWhollyInsideTheRunAreGivenBack) {
  struct Case {
    const char* what;
    std::uintptr_t address;
    std::size_t size;
    std::optional<PageSpan> pages;
  };
  // The run at 0x10010 of 0x3000 bytes ends at 0x13010; its start becomes 0x11000 and its end
  // 0x13000, two pages. The run at 0x10800 has both bounds fall on 0x11000, so nothing is left.
  const Case cases[] = {
      {"aligned run of two pages", 0x10000, 2 * kPage, PageSpan{0x10000, 2 * kPage}},
      {"one byte short of its second page", 0x10000, 2 * kPage - 1, PageSpan{0x10000, kPage}},
      {"starts one byte into a page", 0x10001, 3 * kPage, PageSpan{0x11000, 2 * kPage}},
      {"unaligned at both ends", 0x10010, 3 * kPage, PageSpan{0x11000, 2 * kPage}},
      {"less than a page, aligned", 0x10000, kPage - 1, std::nullopt},
      {"a page's length across two pages", 0x10800, kPage, std::nullopt},
      {"empty", 0x10000, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto pages = whole_pages_in(run_at(c.address, c.size), kPage);
    // Must stop the test on a mismatch, since c.pages is dereferenced below.
    ASSERT_EQ(pages.has_value(), c.pages.has_value()) << c.what;
    if (!pages) continue;
    EXPECT_EQ(pages->start, c.pages->start) << c.what;
    EXPECT_EQ(pages->length, c.pages->length) << c.what;
    // Never a byte outside the run.
    EXPECT_GE(pages->start, c.address) << c.what;
    EXPECT_LE(pages->start + pages->length, c.address + c.size) << c.what;
  }
}

}  // namespace
}  // namespace tolvek::shell
