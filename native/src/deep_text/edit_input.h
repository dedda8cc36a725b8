#pragma once
#include <string>

namespace tolvek::deep_text {
// One text edit located by the text just before it and the text it replaces.
struct EditInput {
  std::string anchor_before;
  std::string old_text;
  std::string new_text;
  bool operator==(const EditInput&) const = default;
};
}  // namespace tolvek::deep_text
