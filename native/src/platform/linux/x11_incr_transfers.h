#pragma once
// Large data in pieces (INCR): we announce the size, then write the next
// piece each time the reader deletes the property, and end with an empty one.

#include <vector>

#include "platform/linux/x11_served_content.h"

namespace tolvek::platform::x11 {

class IncrTransfers {
 public:
  IncrTransfers(Display* display, Atom incr);

  // Whether `bytes` go in pieces rather than in one property.
  bool needs_pieces(size_t bytes) const { return bytes > largest_property_; }

  // Announces item `item` of `content` to the reader's property.
  void start(Window requestor, Atom property, Served content, size_t item);

  // The reader deleted `property`: writes the next piece. Answers the content
  // of the transfer when the reader has just taken its closing piece, else
  // nullptr.
  Served on_deleted(Window requestor, Atom property);

  // Gives up the transfers whose reader stopped taking pieces.
  void drop_stalled();

 private:
  struct Transfer {
    Window requestor = None;
    Atom property = None;
    Served content;  // keeps the data alive while the clipboard moves on
    size_t item = 0;
    size_t next_unit = 0;
    bool finished_data = false;
    Clock::time_point last_progress;
  };

  Display* display_;
  Atom incr_;
  size_t largest_property_;
  std::vector<Transfer> transfers_;
};

}  // namespace tolvek::platform::x11
