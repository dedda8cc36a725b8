// Putting the user's content back after a paste.

#include "platform/linux/x11_clipboard_server.h"
#include "platform/linux/x11_support.h"

namespace tolvek::platform::x11 {

Result<RestoreOutcome> ClipboardServer::restore(const ClipboardContent& content) {
  return call<Result<RestoreOutcome>>([&]() -> Result<RestoreOutcome> {
    // Whatever the server said before now (another owner, a client's
    // request) is handled first, so the decision below sees it.
    XSync(display_, False);
    handle_pending_events();
    if (!serving_text_ || !owns_) return RestoreOutcome::LeftToNewerOwner;
    Served items = served_content(display_, content);
    // Stamped with the time of our text: the server ignores the change when
    // any client took the clipboard after it, so a newer copy of the user's
    // is never overwritten.
    const Window new_owner = items->empty() ? None : window_;
    XSetSelectionOwner(display_, clipboard_, new_owner, text_time_);
    const Window owner = XGetSelectionOwner(display_, clipboard_);
    if (auto error = take_error(display_)) return make_error(*error);
    serving_text_ = false;
    if (owner != new_owner) {
      owns_ = false;
      served_.reset();
      return RestoreOutcome::LeftToNewerOwner;
    }
    owns_ = new_owner != None;
    served_ = std::move(items);
    owned_since_ = text_time_;
    return RestoreOutcome::Restored;
  });
}

}  // namespace tolvek::platform::x11
