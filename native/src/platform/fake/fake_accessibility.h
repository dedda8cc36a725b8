#pragma once
// An in-process accessibility layer for unit tests: one focused object whose
// text, caret and selection a test sets, and which a test's paste or keys
// edit through FakeTextField::replace_selection.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "platform/accessibility.h"

namespace tolvek::fake {

struct FakeTextField {
  platform::FocusedObject object;
  std::u32string text;
  int32_t caret = 0;
  std::optional<platform::TextRange> selection;

  // What a paste or a Delete does to the field.
  void replace_selection(const std::u32string& with) {
    const platform::TextRange range = selection.value_or(platform::TextRange{caret, caret});
    text.replace(static_cast<size_t>(range.start), static_cast<size_t>(range.end - range.start), with);
    caret = range.start + static_cast<int32_t>(with.size());
    selection.reset();
  }
};

class FakeAccessibility : public platform::Accessibility {
 public:
  FakeTextField field;
  // Where the focus is; by default the field.
  std::optional<platform::FocusedObject> focus_override;
  std::string fail_focused;
  std::string fail_text;
  std::string fail_select;
  // Called after select(): lets a test change the field as another program
  // would, or make the selection come out wrong.
  std::function<void(FakeTextField&)> after_select;
  // Called before each read of the text, with the number of reads so far.
  std::function<void(FakeTextField&, int reads)> before_text_read;
  int text_reads = 0;
  // The ranges read through text_in, in order.
  std::vector<platform::TextRange> ranges_read;
  std::vector<platform::TextRange> selected;

  Result<platform::FocusedObject> focused() override {
    if (!fail_focused.empty()) return make_error(fail_focused);
    return focus_override.value_or(field.object);
  }
  Result<std::string> text(const platform::AccessibleRef& ref) override {
    if (!fail_text.empty()) return make_error(fail_text);
    if (auto gone = check(ref)) return *gone;
    if (before_text_read) before_text_read(field, text_reads);
    ++text_reads;
    return encode_utf8(field.text);
  }
  Result<std::string> text_in(const platform::AccessibleRef& ref, platform::TextRange range) override {
    if (!fail_text.empty()) return make_error(fail_text);
    if (auto gone = check(ref)) return *gone;
    if (before_text_read) before_text_read(field, text_reads);
    ++text_reads;
    ranges_read.push_back(range);
    const auto size = static_cast<int32_t>(field.text.size());
    const int32_t start = std::clamp(range.start, 0, size);
    return encode_utf8(
        field.text.substr(static_cast<size_t>(start), static_cast<size_t>(std::clamp(range.end, start, size) - start)));
  }
  Result<int32_t> length(const platform::AccessibleRef& ref) override {
    if (auto gone = check(ref)) return *gone;
    return static_cast<int32_t>(field.text.size());
  }
  Result<int32_t> caret(const platform::AccessibleRef& ref) override {
    if (auto gone = check(ref)) return *gone;
    return field.caret;
  }
  Result<std::optional<platform::TextRange>> selection(const platform::AccessibleRef& ref) override {
    if (auto gone = check(ref)) return *gone;
    return field.selection;
  }
  Status select(const platform::AccessibleRef& ref, platform::TextRange range) override {
    if (!fail_select.empty()) return make_error(fail_select);
    if (auto gone = check(ref)) return *gone;
    selected.push_back(range);
    field.caret = range.end;
    field.selection = range.start == range.end ? std::nullopt : std::optional(range);
    if (after_select) after_select(field);
    return {};
  }

 private:
  std::optional<Error> check(const platform::AccessibleRef& ref) const {
    if (ref != field.object.ref) return make_error("objet disparu");
    return std::nullopt;
  }
};

}  // namespace tolvek::fake
