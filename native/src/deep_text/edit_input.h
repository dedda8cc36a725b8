#pragma once
#include <cstdint>
#include <string>

namespace tolvek::deep_text {
// One text edit located by the text just before it and the text it replaces.
struct EditInput {
  std::string anchor_before;
  std::string old_text;
  std::string new_text;
  bool operator==(const EditInput&) const = default;
};

// The passage of the field that a preview was made from, as it was read:
// its text, and the caret in it in UTF-16 units. Edits are placed in it and
// nowhere else.
struct ShownPassage {
  std::string text;
  uint64_t caret_units = 0;
  bool operator==(const ShownPassage&) const = default;
};
}  // namespace tolvek::deep_text
