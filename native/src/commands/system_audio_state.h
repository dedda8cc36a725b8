#pragma once
// SystemAudioState: required by the two system-audio commands; nothing reads
// or writes its flag on this platform.
#include <mutex>
#include <optional>

namespace tolvek::commands {
enum class DuckingFlag { Ducked, Restored };
struct SystemAudioState {
  std::mutex mutex;
  std::optional<DuckingFlag> flag;
};
}  // namespace tolvek::commands
