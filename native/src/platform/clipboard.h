#pragma once
// The system clipboard as the paste path needs it: read everything the
// current owner offers, put a text there, and put the saved content back.
//
// The content we put on the clipboard is served by a thread of the
// implementation with its own display connection, never by the caller's
// thread: the caller (the GTK main thread, for a command) may wait while the
// focused application fetches the data.
//
// Thread-safety: one paste at a time. open/snapshot/set_text/close/restore/
// hand_over_to_manager are called from one thread at a time; wait_for_fetch
// may be called from any.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvek::platform {

// One representation of the clipboard's content, as the owner gave it.
struct ClipboardItem {
  std::string target;  // what a client asks for: "UTF8_STRING", "image/png"…
  std::string type;    // the type the owner answered with
  int format = 8;      // 8, 16 or 32 bits per unit
  std::string bytes;   // 32-bit units are kept as 4 bytes each, native order
  bool operator==(const ClipboardItem&) const = default;
};

// Empty: nobody owned the clipboard.
using ClipboardContent = std::vector<ClipboardItem>;

// What became of the text put there by set_text.
// Only a client of the focused window's process fetches: other readers, a
// clipboard manager among them, leave the state Waiting.
enum class FetchState {
  Waiting,   // the focused application has not taken it yet
  Fetched,   // it took the whole text, and did not read it again for a moment
  TakenOver  // another client put its own content on the clipboard
};

enum class RestoreOutcome {
  Restored,
  // Another client took the clipboard after our text: its content is newer
  // than the saved one and stays.
  LeftToNewerOwner
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Access for one step of a paste. Fails when the display cannot be reached.
  virtual Status open() = 0;
  virtual void close() = 0;

  // Every representation the current owner offers (the meta targets left
  // out), fetched with time-outs. Fails when the owner does not answer.
  virtual Result<ClipboardContent> snapshot() = 0;

  // Takes the clipboard and serves `utf8` under the text targets.
  virtual Status set_text(const std::string& utf8) = 0;

  // Waits up to `timeout` for the text of the last set_text to be fetched or
  // replaced; answers at once when that already happened. Any thread.
  virtual FetchState wait_for_fetch(std::chrono::milliseconds timeout) = 0;

  // Serves `content` again (an empty content leaves the clipboard without
  // owner), unless another client took the clipboard since set_text.
  virtual Result<RestoreOutcome> restore(const ClipboardContent& content) = 0;

  // The process of the client that owns the clipboard now; nullopt when
  // nobody does or the system does not tell.
  virtual std::optional<uint32_t> owner_process() = 0;

  // Takes the clipboard now and serves `content` (nothing at all for an
  // empty one), whoever owned it: puts the user's content back over a copy
  // this process asked for.
  virtual Status serve(const ClipboardContent& content) = 0;

  // Before the process ends: a clipboard manager, when one runs, takes over
  // the content we serve, which would otherwise vanish with us. Waits a
  // bounded time for its answer; true once it took the content.
  virtual bool hand_over_to_manager() = 0;
};

}  // namespace tolvek::platform
