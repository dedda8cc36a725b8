#include "deep_text/edit_text.h"

#include <algorithm>
#include <optional>

#include "common/utf8.h"
#include "deep_text/errors.h"
#include "deep_text/locate.h"
#include "injector/inject.h"
#include "injector/modifiers.h"

namespace tolvek::deep_text {
namespace {

using platform::AccessibleRef;
using platform::FocusedObject;
using platform::TextRange;

// The `mode` of the answers, which the pages carry on with the capture: its
// text stays as the pages know it, though here the reading is over AT-SPI.
constexpr std::string_view kReadMode = "uia-textpattern";
constexpr std::string_view kSelectionMode = "clipboard-copy";

Error code_alone(std::string_view code) { return make_error(std::string(code)); }

size_t utf16_length(std::u32string_view text) {
  size_t units = 0;
  for (char32_t c : text) units += c > 0xFFFF ? 2 : 1;
  return units;
}

// The longest prefix of whole characters within `max_units` UTF-16 units.
std::u32string_view cut_to_units(std::u32string_view text, uint64_t max_units) {
  uint64_t units = 0;
  size_t kept = 0;
  for (; kept < text.size(); ++kept) {
    const uint64_t width = text[kept] > 0xFFFF ? 2 : 1;
    if (units + width > max_units) break;
    units += width;
  }
  return text.substr(0, kept);
}

Result<std::u32string> read_text(DeepTextServices& services, const AccessibleRef& ref, std::string_view failure) {
  auto text = services.accessibility.text(ref);
  if (!text) return coded(failure, text.error());
  return decode_utf8(*text);
}

// Where the user works in the field: the start of the selection, else the
// caret. None when neither can be read.
std::optional<size_t> caret_of(DeepTextServices& services, const AccessibleRef& ref, size_t length) {
  std::optional<int32_t> at;
  if (auto selection = services.accessibility.selection(ref); selection && *selection) {
    at = (*selection)->start;
  } else if (auto caret = services.accessibility.caret(ref)) {
    at = *caret;
  }
  if (!at) return std::nullopt;
  return std::min(static_cast<size_t>(std::max(*at, 0)), length);
}

bool still_focused(DeepTextServices& services, const AccessibleRef& target) {
  auto focus = services.accessibility.focused();
  return focus && !focus->own_process && focus->ref == target;
}

}  // namespace

Result<Json> read_caret_window_with(DeepTextServices& services, uint64_t before, uint64_t after) {
  auto focus = services.accessibility.focused();
  if (!focus) return coded(kNoFocusedElement, focus.error());
  if (focus->own_process || focus->password || !focus->has_text) return code_alone(kReadUnsupportedField);
  // Only the characters around the caret are read: a long field is not
  // fetched whole for a window of a few thousand.
  auto count = services.accessibility.length(focus->ref);
  if (!count) return coded(kGetValueFailed, count.error());
  const size_t length = static_cast<size_t>(std::max(*count, 0));
  const size_t caret = caret_of(services, focus->ref, length).value_or(0);
  const size_t start = caret - static_cast<size_t>(std::min<uint64_t>(caret, before));
  const size_t end = static_cast<size_t>(std::min<uint64_t>(length, caret + std::min<uint64_t>(after, length)));
  auto read = services.accessibility.text_in(focus->ref, {static_cast<int32_t>(start), static_cast<int32_t>(end)});
  if (!read) return coded(kGetValueFailed, read.error());
  const std::u32string window = decode_utf8(*read);
  const std::u32string_view view(window);
  const bool whole_field = start == 0 && window.size() == length;
  Json answer;
  answer["windowText"] = encode_utf8(window);
  answer["caretOffset"] = utf16_length(view.substr(0, std::min(caret - start, window.size())));
  answer["fieldLen"] = whole_field ? utf16_length(window) : 0;
  answer["mode"] = kReadMode;
  answer["target"] = "";
  return answer;
}

namespace {

Json selection_capture(std::optional<std::u32string_view> selected, uint64_t max_units, bool restored) {
  Json answer;
  if (selected) {
    answer["selectionText"] = encode_utf8(cut_to_units(*selected, max_units));
    answer["hasSelection"] = true;
  } else {
    answer["selectionText"] = nullptr;
    answer["hasSelection"] = false;
  }
  answer["clipboardRestored"] = restored;
  answer["mode"] = kSelectionMode;
  return answer;
}

std::optional<std::string> text_of(const platform::ClipboardContent& content) {
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
    for (const platform::ClipboardItem& item : content) {
      if (item.target == target && item.format == 8) return item.bytes.substr(0, item.bytes.find('\0'));
    }
  }
  return std::nullopt;
}

Status modifiers_released(DeepTextServices& services, platform::InputSimulation& input, std::string_view failure,
                          bool* waited = nullptr) {
  Status released = injector::wait_for_released_modifiers(input, services.sleep, waited);
  if (!released) return coded(failure, released.error());
  return {};
}

// Ctrl down, C down and up, Ctrl up; Ctrl is let go whatever failed.
Status send_copy_keys(DeepTextServices& services) {
  auto input = services.open_input();
  if (!input) return coded(kInputInitFailed, input.error());
  platform::InputSimulation& keys = **input;
  if (Status released = modifiers_released(services, keys, kCopyKeyFailed); !released) return released;
  const platform::Key ctrl = platform::Key::control();
  const platform::Key c = platform::Key::of(U'c');
  if (Status down = keys.key_down(ctrl); !down) return coded(kCopyKeyFailed, down.error());
  Status clicked = keys.key_down(c);
  if (clicked) clicked = keys.key_up(c);
  Status up = keys.key_up(ctrl);
  if (!clicked) return coded(kCopyKeyFailed, clicked.error());
  if (!up) return coded(kCopyKeyFailed, up.error());
  return {};
}

// The selection of an application the accessibility layer cannot read:
// copied with Ctrl+C over a probe text, and taken only when the focused
// application itself took the clipboard. The user's content, every target
// of it, comes back on every path; a copy nothing of ours asked for (another
// program took the clipboard) is left where it is.
Result<Json> copy_selection(DeepTextServices& services, const FocusedObject& focus, milliseconds settle,
                            uint64_t max_units) {
  platform::Clipboard& clipboard = *services.clipboard;
  auto turn = services.take_key_turn();
  if (Status opened = clipboard.open(); !opened) return coded(kClipboardSetFailed, opened.error());
  auto saved = clipboard.snapshot();
  // What cannot be put back is not replaced.
  if (!saved) {
    clipboard.close();
    return coded(injector::kClipboardSnapshotFailed, saved.error());
  }
  if (Status set = clipboard.set_text(std::string(kCopyProbe)); !set) {
    clipboard.close();
    return coded(kClipboardSetFailed, set.error());
  }
  clipboard.close();

  const Status keys = send_copy_keys(services);
  const bool taken = keys && clipboard.wait_for_fetch(settle) == platform::FetchState::TakenOver;
  std::optional<std::string> copied;
  bool restored = false;
  // The probe stands there now: another program holding the clipboard for a
  // moment must not keep the user's content from coming back.
  Status opened = clipboard.open();
  for (int retry = 0; !opened && retry < injector::kOpenRetries; ++retry) {
    services.sleep(injector::kOpenRetryPause);
    opened = clipboard.open();
  }
  if (opened) {
    if (taken && focus.pid != 0 && clipboard.owner_process() == focus.pid) {
      if (auto content = clipboard.snapshot()) copied = text_of(*content);
      restored = clipboard.serve(*saved).ok();
    } else if (!taken) {
      auto outcome = clipboard.restore(*saved);
      restored = outcome && *outcome == platform::RestoreOutcome::Restored;
    }
    clipboard.close();
  }
  if (!keys) {
    if (!restored) return make_error(keys.error() + " (presse-papier non restauré)");
    return make_error(keys.error());
  }
  if (!copied || *copied == kCopyProbe) return selection_capture(std::nullopt, max_units, restored);
  const std::u32string text = decode_utf8(*copied);
  return selection_capture(std::u32string_view(text), max_units, restored);
}

}  // namespace

Result<Json> read_selection_with(DeepTextServices& services, milliseconds settle, uint64_t max_units) {
  auto focus = services.accessibility.focused();
  if (!focus) return coded(kNoFocusedElement, focus.error());
  if (focus->own_process || focus->password || focus->terminal) return code_alone(kReadUnsupportedField);
  if (!focus->has_text) {
    if (services.clipboard == nullptr) return code_alone(kReadUnsupportedField);
    return copy_selection(services, *focus, settle, max_units);
  }
  // Through the accessibility layer: no keys, and the clipboard as the user
  // left it.
  auto selection = services.accessibility.selection(focus->ref);
  if (!selection) return coded(kGetValueFailed, selection.error());
  if (!*selection || (*selection)->start >= (*selection)->end) return selection_capture(std::nullopt, max_units, true);
  auto text = read_text(services, focus->ref, kGetValueFailed);
  if (!text) return make_error(text.error());
  const size_t start = std::min(static_cast<size_t>(std::max((*selection)->start, 0)), text->size());
  const size_t end = std::min(static_cast<size_t>((*selection)->end), text->size());
  return selection_capture(std::u32string_view(*text).substr(start, end - start), max_units, true);
}

namespace {

enum class Written { Applied, TargetChanged, Stopped };

struct EditOutcome {
  Written written = Written::Stopped;
  std::optional<std::string> error;
  // The keys went out and the field does not show their result.
  bool uncertain = false;
  // Once the Ctrl+V of the edit's paste went out: what the clipboard saw of
  // the application's fetch.
  std::optional<platform::FetchState> fetch = std::nullopt;
  // The user's clipboard holds their content again after the edit's paste.
  bool clipboard_restored = true;
};

// Delete over the selection; true once the key went down.
bool press_delete(platform::InputSimulation& input, Status& sent) {
  Status down = input.key_down(platform::Key::del());
  if (!down) {
    sent = coded(kPasteKeysFailed, down.error());
    return false;
  }
  if (Status up = input.key_up(platform::Key::del()); !up) sent = coded(kPasteKeysFailed, up.error());
  return true;
}

// The field still has the focus and shows exactly the planned selection over
// the text the edit was located in.
enum class Ready { Yes, SelectionMoved, TargetChanged };

Ready ready_for_keys(DeepTextServices& services, const AccessibleRef& target, const PlannedEdit& edit,
                     std::u32string_view located_in) {
  const TextRange range{static_cast<int32_t>(edit.start), static_cast<int32_t>(edit.end)};
  // Only the planned range is read, with the character before it, which
  // shows that the field still reaches an insertion's place.
  const size_t from = edit.start > 0 ? edit.start - 1 : 0;
  const std::u32string_view expected = located_in.substr(from, edit.end - from);
  auto read = services.accessibility.text_in(target, {static_cast<int32_t>(from), range.end});
  auto selection = services.accessibility.selection(target);
  auto caret = services.accessibility.caret(target);
  // The caret stands at one end of the selection: a click with Ctrl held
  // adds a caret of its own beside the selection in a browser, and the
  // Delete key would take both.
  const bool covered = edit.start == edit.end ? selection && !*selection && caret && *caret == range.start
                                              : selection && *selection && **selection == range && caret &&
                                                    (*caret == range.start || *caret == range.end);
  if (!read || !covered || decode_utf8(*read) != expected) return Ready::SelectionMoved;
  if (!still_focused(services, target)) return Ready::TargetChanged;
  return Ready::Yes;
}

Error selection_moved() { return coded(kSelectFailed, "la sélection ne couvre pas le texte prévu"); }

// Selects the range, checks that the field shows exactly it, waits for the
// user's modifiers (and a moment more when they were held), checks it again
// just before the key (a click meanwhile moves the caret), sends the keys,
// and checks the text that results.
EditOutcome write_edit(DeepTextServices& services, const AccessibleRef& target, const PlannedEdit& edit,
                       const std::u32string& located_in) {
  const TextRange range{static_cast<int32_t>(edit.start), static_cast<int32_t>(edit.end)};
  if (Status selected = services.accessibility.select(target, range); !selected) {
    return {Written::Stopped, coded(kSelectFailed, selected.error()).text};
  }
  // A browser shows a selection made over the accessibility bus a moment
  // later, once its page has taken it.
  Ready selected_look = ready_for_keys(services, target, edit, located_in);
  for (milliseconds waited{0}; selected_look == Ready::SelectionMoved && waited < kSelectShowWait;
       waited += kEditShowPoll) {
    services.sleep(kEditShowPoll);
    selected_look = ready_for_keys(services, target, edit, located_in);
  }
  switch (selected_look) {
    case Ready::SelectionMoved:
      return {Written::Stopped, selection_moved().text};
    case Ready::TargetChanged:
      return {Written::TargetChanged, std::nullopt};
    case Ready::Yes:
      break;
  }
  const std::u32string expected =
      located_in.substr(0, edit.start) + decode_utf8(edit.replacement) + located_in.substr(edit.end);

  Ready last_look = Ready::Yes;
  auto look_again = [&]() -> Status {
    last_look = ready_for_keys(services, target, edit, located_in);
    if (last_look == Ready::Yes) return {};
    return selection_moved();
  };
  Status sent;
  bool keys_out = false;
  {
    auto input = services.open_input();
    if (!input) return {Written::Stopped, coded(kPasteKeysFailed, input.error()).text};
    bool waited = false;
    if (Status released = modifiers_released(services, **input, kPasteKeysFailed, &waited); !released) {
      return {Written::Stopped, released.error()};
    }
    // A browser shows a click made just before the release a moment later.
    if (waited) services.sleep(kReleaseSettle);
    // GTK ignores an empty paste: a deletion is the Delete key over the
    // selection.
    if (edit.kind == EditKind::Delete) {
      auto turn = services.take_key_turn();
      sent = look_again();
      if (sent) keys_out = press_delete(**input, sent);
    }
  }
  // The whole text is read only once its length is the one expected, and
  // not again once it showed the edit (to the paste, which waits for it).
  bool shown = false;
  auto shows_expected = [&] {
    if (shown) return true;
    auto length = services.accessibility.length(target);
    if (!length || static_cast<size_t>(std::max(*length, 0)) != expected.size()) return false;
    auto after = services.accessibility.text(target);
    shown = after && decode_utf8(*after) == expected;
    return shown;
  };
  std::optional<platform::FetchState> fetch = std::nullopt;
  bool clipboard_restored = true;
  if (edit.kind != EditKind::Delete) {
    const injector::PasteReport paste = services.paste(edit.replacement, look_again, shows_expected);
    sent = paste.status;
    keys_out = paste.keys == injector::KeysSent::Paste;
    clipboard_restored = paste.clipboard_restored;
    if (keys_out) fetch = paste.fetch;
  }
  auto outcome = [&](Written written, std::optional<std::string> error, bool uncertain = false) {
    return EditOutcome{written, std::move(error), uncertain, fetch, clipboard_restored};
  };
  if (last_look == Ready::TargetChanged) return outcome(Written::TargetChanged, std::nullopt);
  if (!keys_out) return outcome(Written::Stopped, sent ? std::nullopt : std::optional(sent.error()));

  for (milliseconds waited{0}; !shows_expected() && waited < kEditShowWait; waited += kEditShowPoll) {
    services.sleep(kEditShowPoll);
  }
  // A failed restore of the clipboard does not undo an edit that is there;
  // the failure is still told.
  if (shown) return outcome(Written::Applied, sent ? std::nullopt : std::optional(sent.error()));
  if (!sent) return outcome(Written::Stopped, sent.error(), true);
  return outcome(Written::Stopped,
                 coded(kEditCheckFailed, "le texte du champ n'est pas celui attendu après la modification").text, true);
}

// Code point index of a UTF-16 offset in a text, rounded down to a whole
// character and capped at its end.
size_t code_point_at(std::u32string_view text, uint64_t units) { return cut_to_units(text, units).size(); }

}  // namespace

Json plan_text_edits_on(const std::vector<EditInput>& edits, double min_score, const ShownPassage& shown) {
  const std::u32string passage = decode_utf8(shown.text);
  const size_t caret = code_point_at(passage, shown.caret_units);
  const EditPlan plan = plan_edits(passage, edits, {.min_score = min_score, .caret = caret});
  const std::u32string_view view(passage);
  Json out = Json::array();
  for (size_t index = 0; index < plan.outcomes.size(); ++index) {
    if (const auto* reason = std::get_if<SkipReason>(&plan.outcomes[index])) {
      out.push_back({{"index", index}, {"reason", skip_reason_name(*reason)}});
      continue;
    }
    const PlannedEdit& placed = std::get<PlannedEdit>(plan.outcomes[index]);
    out.push_back({{"index", index},
                   {"start", utf16_length(view.substr(0, placed.start))},
                   {"end", utf16_length(view.substr(0, placed.end))}});
  }
  return out;
}

Result<Json> apply_text_edits_with(DeepTextServices& services, const std::vector<EditInput>& edits, double min_score,
                                   const ShownPassage& shown) {
  auto focus = services.accessibility.focused();
  if (!focus) return coded(kNoFocusedElement, focus.error());
  if (focus->own_process || focus->password || !focus->has_text || !focus->editable) {
    return code_alone(kTrackingUnsupported);
  }
  const AccessibleRef target = focus->ref;
  auto text = read_text(services, target, kGetTextFailed);
  if (!text) return make_error(text.error());
  const std::u32string passage = decode_utf8(shown.text);
  const size_t passage_caret = code_point_at(passage, shown.caret_units);
  // The plan is made on the passage alone, as the preview's was.
  const EditPlan plan = plan_edits(passage, edits, {.min_score = min_score, .caret = passage_caret});
  const std::optional<size_t> found =
      find_captured(*text, passage, passage_caret, caret_of(services, target, text->size()));

  Json skipped = Json::array();
  auto skip = [&](size_t index, SkipReason reason) {
    skipped.push_back({{"index", index}, {"reason", skip_reason_name(reason)}});
  };
  for (const SkippedEdit& s : collect_skipped(plan)) skip(s.index, s.reason);

  size_t applied = 0;
  Json error = nullptr;
  Json uncertain = nullptr;
  bool target_changed = false;
  // Whether every paste gave the user's clipboard back, and what became of
  // the text of the last edit written when it was pasted.
  bool clipboard_restored = true;
  Json delivery = nullptr;
  // What lies before and after the passage; while both are as read, the
  // passage is the field's text between them.
  const size_t head = found.value_or(0);
  const size_t tail = found ? text->size() - head - passage.size() : 0;
  const std::u32string_view read_view(*text);
  auto surroundings_hold = [&](std::u32string_view now) {
    return now.size() >= head + tail && now.substr(0, head) == read_view.substr(0, head) &&
           now.substr(now.size() - tail) == read_view.substr(read_view.size() - tail);
  };
  // Edits go from the end of the passage backwards: what lies before the last
  // edit written is as it was read, and the next edit is looked for there.
  size_t bound = passage.size();
  for (const PlannedEdit& planned : plan.edits) {
    if (!found) {
      skip(planned.index, SkipReason::NotFound);
      continue;
    }
    if (!target_changed && !still_focused(services, target)) target_changed = true;
    if (target_changed) {
      skip(planned.index, SkipReason::TargetChanged);
      continue;
    }
    auto current = read_text(services, target, kGetTextFailed);
    if (!current) {
      error = current.error();
      break;
    }
    if (!surroundings_hold(*current)) {
      skip(planned.index, SkipReason::NotFound);
      continue;
    }
    bound = std::min(bound, current->size() - head - tail);
    Located located = locate_edit(std::u32string_view(*current).substr(head, bound), edits[planned.index],
                                  {.min_score = min_score, .caret = planned.start});
    if (const auto* reason = std::get_if<SkipReason>(&located)) {
      skip(planned.index, *reason);
      continue;
    }
    PlannedEdit fresh = std::get<PlannedEdit>(located);
    fresh.index = planned.index;
    fresh.start += head;
    fresh.end += head;
    const EditOutcome outcome = write_edit(services, target, fresh, *current);
    clipboard_restored = clipboard_restored && outcome.clipboard_restored;
    delivery = outcome.fetch ? Json(std::string(injector::delivery_of(*outcome.fetch))) : Json(nullptr);
    if (outcome.written == Written::TargetChanged) {
      target_changed = true;
      skip(planned.index, SkipReason::TargetChanged);
      continue;
    }
    if (outcome.written == Written::Applied) {
      ++applied;
      bound = fresh.start - head;
    }
    if (outcome.uncertain) uncertain = planned.index;
    if (outcome.error) {
      error = *outcome.error;
      break;
    }
  }

  Json report;
  report["applied"] = applied;
  report["total"] = edits.size();
  report["mode"] = kReadMode;
  report["target"] = focus->name + " (pid " + std::to_string(focus->pid) + ")";
  report["skipped"] = std::move(skipped);
  report["error"] = std::move(error);
  report["uncertain"] = std::move(uncertain);
  report["delivery"] = std::move(delivery);
  report["clipboardRestored"] = clipboard_restored;
  return report;
}

}  // namespace tolvek::deep_text
