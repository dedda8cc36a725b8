#pragma once
// The accessibility layer of the desktop: the text object that has the
// keyboard focus in another application, its text, caret and selection.
//
// Offsets count characters as the toolkit counts them: code points.
//
// Thread-safety: every method may be called from any thread. The
// implementation does its work on a thread of its own and gives up on a call
// that the target application does not answer in time.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace tolvek::platform {

// Which object: the application's connection and the object's path. Two
// fields of one program differ by path; two programs by bus name.
struct AccessibleRef {
  std::string bus_name;
  std::string path;
  bool operator==(const AccessibleRef&) const = default;
};

struct FocusedObject {
  AccessibleRef ref;
  std::string name;
  uint32_t pid = 0;  // 0 when unknown
  // The focus is in this process: its objects are served by the main
  // thread, which waits for the command; they are never asked.
  bool own_process = false;
  bool has_text = false;  // offers the text interface
  bool editable = false;
  bool password = false;
  bool terminal = false;
};

struct TextRange {
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const TextRange&) const = default;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // The focused object of the application of the active window.
  virtual Result<FocusedObject> focused() = 0;

  // The whole text of the object, UTF-8.
  virtual Result<std::string> text(const AccessibleRef& object) = 0;
  // The characters from `range.start` to `range.end` only, UTF-8; a range
  // past the end stops at it.
  virtual Result<std::string> text_in(const AccessibleRef& object, TextRange range) = 0;
  // How many characters the text holds.
  virtual Result<int32_t> length(const AccessibleRef& object) = 0;
  virtual Result<int32_t> caret(const AccessibleRef& object) = 0;
  // The first selection, none when nothing is selected.
  virtual Result<std::optional<TextRange>> selection(const AccessibleRef& object) = 0;
  // Selects the range; an empty one puts the caret there and selects nothing.
  virtual Status select(const AccessibleRef& object, TextRange range) = 0;
};

}  // namespace tolvek::platform
