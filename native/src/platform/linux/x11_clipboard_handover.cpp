// At exit: the content we serve goes to the clipboard manager, which would
// otherwise vanish with us.

#include <poll.h>

#include "platform/linux/x11_clipboard_server.h"

namespace tolvek::platform::x11 {
namespace {

// How long the hand-over to a clipboard manager may take.
constexpr std::chrono::milliseconds kHandOverTimeout{2000};

}  // namespace

// Asks the clipboard manager to take over the content we serve (the user's,
// put back after a paste) and keeps serving until it answers: the manager
// reads everything before it replies.
bool ClipboardServer::hand_over() {
  return call<bool>([&] {
    XSync(display_, False);
    handle_pending_events();
    if (!owns_ || serving_text_ || !served_ || served_->empty()) return false;
    if (XGetSelectionOwner(display_, manager_) == None) return false;
    std::vector<long> targets;
    for (const ServedItem& item : *served_) targets.push_back(static_cast<long>(item.target));
    XChangeProperty(display_, window_, save_list_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
    auto time = server_time();
    if (!time) return false;
    hand_over_answered_ = false;
    hand_over_taken_ = false;
    XConvertSelection(display_, manager_, save_targets_, save_list_, window_, *time);
    XFlush(display_);
    const auto deadline = Clock::now() + kHandOverTimeout;
    while (true) {
      handle_pending_events();
      transfers_.drop_stalled();
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (hand_over_answered_ || left.count() <= 0) break;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
      if (fd.revents & (POLLHUP | POLLERR)) break;
    }
    return hand_over_taken_;
  });
}

}  // namespace tolvek::platform::x11
