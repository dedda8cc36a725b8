#pragma once
// In-process global hotkeys for unit tests: grabs are records, combinations
// can be marked as held by another application, and the test presses and
// releases them (from any thread, as the real listener thread would).

#include <map>
#include <mutex>
#include <vector>

#include "platform/global_hotkeys.h"

namespace tolvek::fake {

struct FakeHotkeyBoard {
  std::mutex mutex;
  std::map<platform::HotkeyId, platform::Hotkey> grabbed;
  std::vector<platform::Hotkey> taken_elsewhere;  // grabs fail on these
  std::vector<std::string> calls;                 // "grab <id>", "release <id>"
  platform::HotkeyListener listener;
  int opened = 0;
  bool fail_open = false;

  void press(platform::HotkeyId id) { send(id, platform::HotkeyState::Pressed); }
  void release(platform::HotkeyId id) { send(id, platform::HotkeyState::Released); }
  void send(platform::HotkeyId id, platform::HotkeyState state) {
    platform::HotkeyListener to_call;
    {
      std::lock_guard lock(mutex);
      to_call = listener;
    }
    if (to_call) to_call(id, state);
  }
  // The id under which `hotkey` is grabbed, or 0.
  platform::HotkeyId id_of(const platform::Hotkey& hotkey) {
    std::lock_guard lock(mutex);
    for (const auto& [id, held] : grabbed)
      if (held == hotkey) return id;
    return 0;
  }
};

class FakeGlobalHotkeys : public platform::GlobalHotkeys {
 public:
  explicit FakeGlobalHotkeys(FakeHotkeyBoard& board) : board_(board) {}
  ~FakeGlobalHotkeys() override {
    std::lock_guard lock(board_.mutex);
    board_.grabbed.clear();
    board_.listener = nullptr;
  }

  Status grab(platform::HotkeyId id, const platform::Hotkey& hotkey) override {
    std::lock_guard lock(board_.mutex);
    board_.calls.push_back("grab " + std::to_string(id));
    for (const auto& taken : board_.taken_elsewhere)
      if (taken == hotkey) return make_error("combinaison déjà utilisée par une autre application");
    board_.grabbed[id] = hotkey;
    return {};
  }
  void release(platform::HotkeyId id) override {
    std::lock_guard lock(board_.mutex);
    board_.calls.push_back("release " + std::to_string(id));
    board_.grabbed.erase(id);
  }

 private:
  FakeHotkeyBoard& board_;
};

// A factory of the global-shortcut plugin over `board`.
inline auto fake_hotkeys_factory(FakeHotkeyBoard& board) {
  return [&board](platform::HotkeyListener listener) -> Result<std::unique_ptr<platform::GlobalHotkeys>> {
    std::lock_guard lock(board.mutex);
    if (board.fail_open) return make_error("raccourcis globaux indisponibles : aucun serveur d'affichage X");
    ++board.opened;
    board.listener = std::move(listener);
    return std::unique_ptr<platform::GlobalHotkeys>(std::make_unique<FakeGlobalHotkeys>(board));
  };
}

}  // namespace tolvek::fake
