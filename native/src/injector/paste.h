#pragma once
// Putting a text at the caret of the focused application through the
// clipboard: save what the clipboard holds, put the text there, press Ctrl+V,
// wait until the application has fetched it, put the saved content back.
//
// Also used by the text-editing commands to write a replacement over a
// selection (an empty text then deletes it).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/input_simulation.h"

namespace tolvek::injector {

using std::chrono::milliseconds;

// Open attempts after the first one fails, and the pause between them.
inline constexpr int kOpenRetries = 10;
inline constexpr milliseconds kOpenRetryPause{5};
// Beyond the settle delay, how much longer the paste waits for an
// application that has not fetched the text yet (a slow one, or one that
// never will because Ctrl+V means nothing to it).
inline constexpr milliseconds kFetchGrace{1000};
// How long the paste keeps serving its text after the fetch while the
// application does not show it yet, and how often it looks meanwhile.
inline constexpr milliseconds kLandingWait{1500};
inline constexpr milliseconds kLandingPoll{25};

// The facilities one paste uses; tests give fakes.
struct PasteServices {
  platform::Clipboard& clipboard;
  std::function<Result<std::unique_ptr<platform::InputSimulation>>()> open_input;
  std::function<void(milliseconds)> sleep;
  // Asked once the text is on the clipboard, just before the first key: a
  // failure sends no key, and the paste answers it.
  std::function<Status()> before_keys = {};
  // Asked once the application fetched the text, when given: whether the
  // text shows where it was pasted. Until it does (or the landing wait runs
  // out) the text stays on the clipboard: a browser reads it as soon as it
  // sees the new owner, and pastes a later read, made when its page handles
  // Ctrl+V, which a loaded machine may send long after the first.
  std::function<bool()> landed = {};
};

// How far the key events got, which decides whether the text may have
// reached the application.
enum class KeysSent {
  None,         // no key event went out: the text was not pasted
  ControlOnly,  // Ctrl went out, V did not: not pasted either
  Paste         // V went down: the application has pasted
};

struct PasteReport {
  Status status;
  KeysSent keys = KeysSent::None;
  // Once V went down: whether the focused application was seen fetching the
  // text (Fetched), did not fetch it within the wait (Waiting), or another
  // client took the clipboard over so that its fetch could not be seen.
  platform::FetchState fetch = platform::FetchState::Waiting;
  // The clipboard holds the user's content again: what it held before the
  // paste, or what another client put there since. False when our text
  // stays there, or when what stands there cannot be told.
  bool clipboard_restored = true;
};

// `status` is empty on success, else "CODE: detail" (codes in errors.h). The
// user's clipboard comes back once the focused application has fetched the
// text (and, with `landed`, once the text shows there or the landing wait ran
// out), on every path where no key went out, and over a copy of our text that
// a clipboard manager took after the fetch; content another client put there
// stays. When the application was not seen fetching the text within `settle`
// and the fetch grace, the text stays on the clipboard: putting the user's
// content back would let a late Ctrl+V paste it in place of the text. The text
// is cut at its first NUL.
PasteReport paste_with(PasteServices& services, const std::string& text, milliseconds settle);

// The facilities of the display of the window shell, which the application
// builds once.
struct PasteBackends {
  // Lives as long as the process: after a paste its thread keeps serving the
  // user's restored content until another client takes the clipboard.
  platform::Clipboard* clipboard = nullptr;
  // Opened for each paste.
  std::function<Result<std::unique_ptr<platform::InputSimulation>>()> open_input;
};

// The injector of the process, built by the composition root over the
// display's facilities and reached by the commands as their state. Every
// paste goes through it, one at a time, from any thread.
class Injector {
 public:
  explicit Injector(PasteBackends backends);

  // The facilities, with real sleeps. Fails when the application has none.
  Result<PasteServices> paste_services() const;

  // One paste at a time, from any thread.
  Status paste_text_via_clipboard(const std::string& text, milliseconds settle);

  // The turn that one paste holds from first to last key; key presses of
  // other commands into the focused application take it too, so that none
  // falls in the middle of a paste.
  std::unique_lock<std::mutex> take_paste_turn();

  // At exit: the user's clipboard, which this process serves after a paste,
  // goes to the clipboard manager instead of vanishing with the process.
  // Does nothing without a clipboard.
  void hand_over_clipboard();

 private:
  PasteBackends backends_;
  std::mutex one_paste_at_a_time_;
};

}  // namespace tolvek::injector
