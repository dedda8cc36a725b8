#pragma once
// For tests of the bridge: a message routed and the answer it got before the
// router returned (every call that the command hook answers at once).

#include <vector>

#include "shell/bridge.h"

namespace tolvek::fake {

inline Result<shell::Json> answer_now(const shell::BridgeRouter& router, const shell::Json& message,
                                      const shell::Caller& caller) {
  std::vector<Result<shell::Json>> answers;
  router.handle_message(message, caller, [&](Result<shell::Json> answer) { answers.push_back(std::move(answer)); });
  if (answers.size() != 1) return make_error("answered " + std::to_string(answers.size()) + " times");
  return answers.front();
}

}  // namespace tolvek::fake
