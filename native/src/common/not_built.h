#pragma once
// Answer of a command whose service is not in this build yet.
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvek {
inline Error not_built(std::string_view command) {
  return make_error(std::string("La commande ") + std::string(command) +
                    " n'est pas encore disponible dans cette version de Velkaro Tolvek");
}
}  // namespace tolvek
