#pragma once
// In-process input simulation for unit tests: key events go to a shared
// journal that outlives the instances, so a test sees the releases done on
// destruction too.

#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/input_simulation.h"

namespace tolvek::fake {

struct InputJournal {
  // "down ctrl", "up v", "type <text>", "release ctrl" (done on destruction).
  std::vector<std::string> events;
  std::set<std::string> held;
  std::string typed;
  // Key events are numbered from 1 across instances; this one fails (0: none).
  int fail_key_event = 0;
  bool fail_open = false;
  bool fail_typing = false;
  int key_events = 0;
  int opened = 0;
  // How many of the next modifier polls find a modifier held.
  int modifier_polls_held = 0;
  int modifier_polls = 0;
  // Where keys go; a test moves the focus by changing it.
  std::optional<platform::KeyTarget> target = platform::KeyTarget{0x2a00001, false};
  // What a key does to the focused application, when a test needs it to.
  std::function<void(platform::Key key, bool down)> on_key;
};

class FakeInput : public platform::InputSimulation {
 public:
  explicit FakeInput(std::shared_ptr<InputJournal> journal) : journal_(std::move(journal)) {}
  ~FakeInput() override {
    for (const std::string& key : std::set<std::string>(journal_->held)) journal_->events.push_back("release " + key);
    journal_->held.clear();
  }

  static std::string name(platform::Key key) {
    if (key.kind == platform::Key::Kind::Control) return "ctrl";
    if (key.kind == platform::Key::Kind::Delete) return "delete";
    std::string out;
    out += static_cast<char>(key.character);
    return out;
  }
  static std::string failure_text() { return "touche refusée"; }

  static Result<std::unique_ptr<platform::InputSimulation>> open(const std::shared_ptr<InputJournal>& journal) {
    if (journal->fail_open) return make_error("saisie indisponible");
    ++journal->opened;
    return std::unique_ptr<platform::InputSimulation>(new FakeInput(journal));
  }

  Status key_down(platform::Key key) override { return event("down", key); }
  Status key_up(platform::Key key) override { return event("up", key); }

  Status type_text(std::string_view utf8) override {
    if (journal_->fail_typing) return make_error("saisie refusée");
    journal_->events.push_back("type " + std::string(utf8));
    journal_->typed += utf8;
    return {};
  }

  Result<std::optional<platform::KeyTarget>> key_target() override { return journal_->target; }

  Result<bool> modifiers_held() override {
    ++journal_->modifier_polls;
    if (journal_->modifier_polls_held <= 0) return false;
    --journal_->modifier_polls_held;
    return true;
  }

 private:
  Status event(const std::string& what, platform::Key key) {
    if (++journal_->key_events == journal_->fail_key_event) return make_error(failure_text());
    journal_->events.push_back(what + " " + name(key));
    if (journal_->on_key) journal_->on_key(key, what == "down");
    if (what == "down") journal_->held.insert(name(key));
    else journal_->held.erase(name(key));
    return {};
  }

  std::shared_ptr<InputJournal> journal_;
};

}  // namespace tolvek::fake
