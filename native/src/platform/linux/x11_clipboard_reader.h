#pragma once
// Reading the clipboard over a connection of the calling thread: every
// representation the owner offers, large ones in pieces.

#include <optional>

#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/linux/x11_selection_data.h"

namespace tolvek::platform::x11 {

class ClipboardReader {
 public:
  // Takes the connection over; it is closed with the reader.
  explicit ClipboardReader(Display* display);
  ~ClipboardReader();
  ClipboardReader(const ClipboardReader&) = delete;
  ClipboardReader& operator=(const ClipboardReader&) = delete;

  Result<ClipboardContent> snapshot();

 private:
  // The owner's answer for one target; nullopt when it refuses that target.
  Result<std::optional<PropertyValue>> convert(Atom target);
  void forget_property_events();

  Display* display_;
  Window window_ = None;
  Atom clipboard_ = None, property_ = None, incr_ = None;
};

}  // namespace tolvek::platform::x11
