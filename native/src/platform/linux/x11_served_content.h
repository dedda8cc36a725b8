#pragma once
// What our clipboard window serves: each representation with its atoms
// resolved on the serving connection.

#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/linux/x11_selection_data.h"

namespace tolvek::platform::x11 {

struct ServedItem {
  Atom target = None;
  Atom type = None;
  int format = 8;
  std::string bytes;
};
// Shared with the large transfers still running, which keep what they send.
using Served = std::shared_ptr<const std::vector<ServedItem>>;

// A saved content, to serve again.
Served served_content(Display* display, const ClipboardContent& content);

// A text under every text target; ISO 8859-1 for the clients that still ask
// for STRING, with "?" for what it cannot hold.
Served served_text(Display* display, const std::string& utf8);

}  // namespace tolvek::platform::x11
