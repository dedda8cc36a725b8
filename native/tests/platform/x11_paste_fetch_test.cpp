// The paste's wait for the focused application to fetch its text.

// Before the X headers, whose None macro breaks it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/linux/x11_paste_fetch.h"

namespace tolvek::platform::x11 {
namespace {

using std::chrono::milliseconds;

TEST(PasteFetch, AReadAgainKeepsTheTextUntilTheApplicationStopsReading) {
  // A browser reads the text once as Ctrl+V goes down, and again for the
  // paste itself: the wait ends only after that second read.
  PasteFetch fetch;
  fetch.reset();
  std::atomic<bool> read_again = false;
  std::thread browser([&] {
    fetch.fetched();
    std::this_thread::sleep_for(milliseconds(30));
    read_again = true;
    fetch.fetched();
  });
  EXPECT_EQ(fetch.wait(milliseconds(5000)), FetchState::Fetched);
  EXPECT_TRUE(read_again);
  browser.join();
}

TEST(PasteFetch, TheOutcomesOfAWait) {
  PasteFetch unread;
  unread.reset();
  EXPECT_EQ(unread.wait(milliseconds(20)), FetchState::Waiting);

  PasteFetch taken;
  taken.reset();
  taken.taken_over();
  // A read after another client took the clipboard is not ours to count.
  taken.fetched();
  EXPECT_EQ(taken.wait(milliseconds(5000)), FetchState::TakenOver);

  // A new text on the clipboard forgets the last one's fetch.
  PasteFetch next;
  next.fetched();
  next.reset();
  EXPECT_EQ(next.wait(milliseconds(20)), FetchState::Waiting);
}

}  // namespace
}  // namespace tolvek::platform::x11
