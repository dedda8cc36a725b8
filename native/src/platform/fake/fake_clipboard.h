#pragma once
// In-process clipboard for unit tests: the content is a plain value, every
// operation is recorded and any of them can be made to fail.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace tolvek::fake {

class FakeClipboard : public platform::Clipboard {
 public:
  // Operation names, as in `fail`: "snapshot", "set_text", "restore", "serve".
  std::set<std::string> fail;
  // Opens beyond this many successful ones fail; the next
  // `open_failures_left` attempts fail whatever this says.
  int opens_allowed = 1 << 30;
  int open_failures_left = 0;

  // What the clipboard holds now, and whether it is our text.
  platform::ClipboardContent content;
  bool holding_our_text = false;

  // What wait_for_fetch answers while our text is on the clipboard.
  platform::FetchState fetch = platform::FetchState::Fetched;
  // Runs inside wait_for_fetch: a test's other client acting meanwhile.
  std::function<void(FakeClipboard&)> during_wait;
  // The focused application fetched the text before another client took the
  // clipboard during the wait: the wait answers the fetch.
  bool fetched_before_take_over = false;

  // The process owner_process answers.
  std::optional<uint32_t> owner_pid;

  std::vector<std::string> calls;
  int open_attempts = 0;
  bool is_open = false;

  static std::string failure_text(const std::string& operation) { return operation + " refusé"; }

  // Another client puts its own content on the clipboard.
  void take_over(platform::ClipboardContent newer) {
    content = std::move(newer);
    holding_our_text = false;
    taken_over_ = true;
  }

  static platform::ClipboardContent text_content(const std::string& text) {
    return {{"UTF8_STRING", "UTF8_STRING", 8, text}};
  }

  Status open() override {
    calls.push_back("open");
    ++open_attempts;
    if (opens_ >= opens_allowed) return make_error(failure_text("open"));
    if (open_failures_left > 0) {
      --open_failures_left;
      return make_error(failure_text("open"));
    }
    is_open = true;
    ++opens_;
    return {};
  }
  void close() override {
    calls.push_back("close");
    is_open = false;
  }
  Result<platform::ClipboardContent> snapshot() override {
    calls.push_back("snapshot");
    if (fail.contains("snapshot")) return make_error(failure_text("snapshot"));
    return content;
  }
  Status set_text(const std::string& utf8) override {
    calls.push_back("set_text");
    if (fail.contains("set_text")) return make_error(failure_text("set_text"));
    content = text_content(utf8);
    holding_our_text = true;
    taken_over_ = false;
    return {};
  }
  platform::FetchState wait_for_fetch(std::chrono::milliseconds timeout) override {
    calls.push_back("wait_for_fetch " + std::to_string(timeout.count()));
    if (during_wait) during_wait(*this);
    return taken_over_ && !fetched_before_take_over ? platform::FetchState::TakenOver : fetch;
  }
  std::optional<uint32_t> owner_process() override {
    calls.push_back("owner_process");
    return owner_pid;
  }
  Status serve(const platform::ClipboardContent& served) override {
    calls.push_back("serve");
    if (fail.contains("serve")) return make_error(failure_text("serve"));
    content = served;
    holding_our_text = false;
    taken_over_ = false;
    return {};
  }
  bool hand_over_to_manager() override {
    calls.push_back("hand_over_to_manager");
    return false;
  }
  Result<platform::RestoreOutcome> restore(const platform::ClipboardContent& saved) override {
    calls.push_back("restore");
    if (fail.contains("restore")) {
      // Like a failure half-way: the first representation came back.
      content.assign(saved.begin(), saved.begin() + (saved.empty() ? 0 : 1));
      holding_our_text = false;
      return make_error(failure_text("restore"));
    }
    if (taken_over_) return platform::RestoreOutcome::LeftToNewerOwner;
    content = saved;
    holding_our_text = false;
    return platform::RestoreOutcome::Restored;
  }

 private:
  bool taken_over_ = false;
  int opens_ = 0;
};

}  // namespace tolvek::fake
