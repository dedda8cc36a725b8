#pragma once
// A picture as the window shell and the notification area take it: RGBA,
// row after row, width * height * 4 bytes.

#include <cstdint>
#include <vector>

namespace tolvek {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

}  // namespace tolvek
