/*
 * Turns an accelerator text into a platform::Hotkey, a set of modifier bits plus one key.
 * parse_accelerator cuts the text at each "+", reads the last part as the key and the parts before
 * it as modifiers, and gives up at the first part it can't place. The key goes through key_of,
 * which tries a lone character first, then the named keys, then the key-code names. Different
 * spellings of one combination end in equal values, which callers rely on when they compare
 * hotkeys.
 */
#include "plugins/accelerator.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvek::plugins {
namespace {

using platform::HotkeyKey;
using platform::NamedKey;

// Changes ASCII letters only, whatever the locale. The bytes of a multi-byte UTF-8 character are
// all 0x80 or above, so they pass through intact.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns a view into the caller's text, with nothing copied. A text made only of blanks comes
// back empty.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The code point when `text` is exactly one UTF-8 encoded character.
std::optional<char32_t> single_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The high bits of the first byte give the length of the sequence; 0 marks a byte that cannot
  // start one. "É" is C3 89: 0xC3 >> 5 is 6, so two bytes are expected, and the loop builds (0x03
  // << 6) | 0x09 = 0xC9.
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || text.size() != length) return std::nullopt;
  char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Indexed by length: the smallest code point that needs that many bytes. It rejects overlong
  // forms, such as C0 AF, which would decode to 0x2F, and the same test drops surrogates and
  // values beyond Unicode.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

// Letters of ASCII and Latin-1 in lower case, so that "Ctrl+A", "Ctrl+a",
// "Ctrl+É" and "Ctrl+é" name the same combination.
char32_t fold_case(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  // In Latin-1 a capital sits 0x20 below its small letter, so 0xC9 becomes 0xE9. 0xD7 is the
  // multiplication sign, and adding 0x20 would turn it into the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return c;
}

// Expects a part already in lower case, since the comparison is exact. nullopt means "not a
// modifier", which the parser also uses to spot a text that ends without a key.
std::optional<uint8_t> modifier_of(const std::string& part) {
  using namespace platform::modifier;
  static const std::array<std::pair<std::string_view, uint8_t>, 13> kModifiers = {{
      {"control", kControl}, {"ctrl", kControl},
      // No Command key here: the accelerators written for both platforms
      // mean Control.
      {"cmdorctrl", kControl}, {"cmdorcontrol", kControl}, {"commandorcontrol", kControl}, {"commandorctrl", kControl},
      {"shift", kShift},
      {"alt", kAlt}, {"option", kAlt},
      {"super", kSuper}, {"meta", kSuper}, {"command", kSuper}, {"cmd", kSuper},
  }};
  for (const auto& [name, bit] : kModifiers)
    if (part == name) return bit;
  return std::nullopt;
}

// Also expects lower case. Fixed names are looked up first, then the numbered families, so "f13"
// or "numpad7" need no row in the table.
std::optional<NamedKey> named_key_of(const std::string& part) {
  static const std::vector<std::pair<std::string_view, NamedKey>> kNames = {
      {"space", NamedKey::Space}, {"enter", NamedKey::Enter}, {"return", NamedKey::Enter},
      {"tab", NamedKey::Tab}, {"backspace", NamedKey::Backspace},
      {"delete", NamedKey::Delete}, {"del", NamedKey::Delete},
      {"insert", NamedKey::Insert}, {"ins", NamedKey::Insert},
      {"escape", NamedKey::Escape}, {"esc", NamedKey::Escape},
      {"home", NamedKey::Home}, {"end", NamedKey::End},
      {"pageup", NamedKey::PageUp}, {"pagedown", NamedKey::PageDown},
      {"up", NamedKey::Up}, {"arrowup", NamedKey::Up}, {"down", NamedKey::Down}, {"arrowdown", NamedKey::Down},
      {"left", NamedKey::Left}, {"arrowleft", NamedKey::Left}, {"right", NamedKey::Right},
      {"arrowright", NamedKey::Right},
      {"numpadadd", NamedKey::NumpadAdd}, {"numadd", NamedKey::NumpadAdd},
      {"numpadsubtract", NamedKey::NumpadSubtract}, {"numsub", NamedKey::NumpadSubtract},
      {"numpadmultiply", NamedKey::NumpadMultiply}, {"nummult", NamedKey::NumpadMultiply},
      {"numpaddivide", NamedKey::NumpadDivide}, {"numdiv", NamedKey::NumpadDivide},
      {"numpaddecimal", NamedKey::NumpadDecimal}, {"numdec", NamedKey::NumpadDecimal},
      {"numpadenter", NamedKey::NumpadEnter}, {"numenter", NamedKey::NumpadEnter},
      {"numpadequal", NamedKey::NumpadEqual}, {"numequal", NamedKey::NumpadEqual},
      {"capslock", NamedKey::CapsLock}, {"numlock", NamedKey::NumLock}, {"scrolllock", NamedKey::ScrollLock},
      {"pause", NamedKey::Pause}, {"printscreen", NamedKey::PrintScreen}, {"print", NamedKey::PrintScreen},
      {"contextmenu", NamedKey::ContextMenu},
      {"audiovolumeup", NamedKey::VolumeUp}, {"volumeup", NamedKey::VolumeUp},
      {"audiovolumedown", NamedKey::VolumeDown}, {"volumedown", NamedKey::VolumeDown},
      {"audiovolumemute", NamedKey::VolumeMute}, {"volumemute", NamedKey::VolumeMute},
      {"mediaplaypause", NamedKey::MediaPlayPause}, {"mediastop", NamedKey::MediaStop},
      {"mediatracknext", NamedKey::MediaNext}, {"medianexttrack", NamedKey::MediaNext},
      {"mediatrackprevious", NamedKey::MediaPrevious}, {"mediaprevioustrack", NamedKey::MediaPrevious},
  };
  for (const auto& [name, key] : kNames)
    if (part == name) return key;

  // F1..F24, Numpad0..Numpad9 (also Num0..Num9).
  const auto numbered = [&part](std::string_view prefix, int last) -> std::optional<int> {
    // A bare prefix is no match: at least one character must follow it. This also keeps
    // digits.front() below from reading an empty string.
    if (part.size() <= prefix.size() || part.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string digits = part.substr(prefix.size());
    // "0" is accepted but "05" is not, so each number has one spelling. Two digits at most keep n
    // under 100.
    if (digits.size() > 2 || (digits.front() == '0' && digits.size() > 1)) return std::nullopt;
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n > last) return std::nullopt;
    return n;
  };
  // Counts up from F1, so F1 to F24 must stay consecutive in NamedKey: "f5" gives F1 + 4. "f0"
  // passes numbered() but is turned away here.
  if (const auto f = numbered("f", 24); f && *f >= 1)
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + *f - 1);
  // Numpad0 to Numpad9 must be consecutive too. "num5" is too short for the first prefix and
  // matches on the second.
  for (std::string_view prefix : {"numpad", "num"})
    if (const auto n = numbered(prefix, 9))
      return static_cast<NamedKey>(static_cast<int>(NamedKey::Numpad0) + *n);
  return std::nullopt;
}

// Key-code names of keyboard events that stand for a character.
std::optional<char32_t> code_character(const std::string& part) {
  // The letter is already small, the same form fold_case gives, so "KeyA" and "A" yield the same
  // key.
  if (part.size() == 4 && part.compare(0, 3, "key") == 0 && part[3] >= 'a' && part[3] <= 'z') return part[3];
  if (part.size() == 6 && part.compare(0, 5, "digit") == 0 && part[5] >= '0' && part[5] <= '9') return part[5];
  static const std::array<std::pair<std::string_view, char32_t>, 12> kPunctuation = {{
      {"period", U'.'}, {"comma", U','}, {"minus", U'-'}, {"equal", U'='}, {"slash", U'/'},
      {"semicolon", U';'}, {"quote", U'\''}, {"bracketleft", U'['}, {"bracketright", U']'},
      {"backslash", U'\\'}, {"backquote", U'`'}, {"plus", U'+'},
  }};
  for (const auto& [name, c] : kPunctuation)
    if (part == name) return c;
  return std::nullopt;
}

// Single characters come first, so "f" is the letter while "f5" goes on to the named keys. Named
// keys carry 0 in the character field.
std::optional<HotkeyKey> key_of(std::string_view part) {
  if (const auto cp = single_code_point(part)) {
    if (*cp == U' ') return HotkeyKey{NamedKey::Space, 0};
    // Control characters are no key of a layout.
    if (*cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0)) return std::nullopt;
    return HotkeyKey{NamedKey::Character, fold_case(*cp)};
  }
  const std::string lowered = lower_ascii(part);
  if (const auto named = named_key_of(lowered)) return HotkeyKey{*named, 0};
  if (const auto c = code_character(lowered)) return HotkeyKey{NamedKey::Character, *c};
  return std::nullopt;
}

// Quotes the caller's text as it was given, before trimming, so the user recognises the setting at
// fault.
Error invalid(std::string_view text, const std::string& why) {
  return make_error("Raccourci « " + std::string(text) + " » invalide : " + why);
}

}  // namespace

Result<platform::Hotkey> parse_accelerator(std::string_view text) {
  const std::string_view whole = trim(text);
  if (whole.empty()) return invalid(text, "texte vide");

  // "+" is itself a key: "Ctrl++" and "+" end with it.
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  std::string_view key_part;
  if (rest == "+") {
    key_part = "+";
    rest = {};
  } else if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++") {
    key_part = "+";
    rest.remove_suffix(2);
  }
  // Splits what is left at each "+" and trims the parts, so "Ctrl + A" works. A "+" at the very
  // end adds an empty part: "Ctrl+" gives "Ctrl" and "", and the empty one then becomes the
  // missing key.
  while (!rest.empty()) {
    const size_t plus = rest.find('+');
    parts.push_back(trim(rest.substr(0, plus)));
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
    if (rest.empty()) parts.push_back({});
  }
  // Without a "+" key the last part is the key. back() has something to return here, because the
  // text is not empty and the loop has pushed at least one part.
  if (key_part.empty()) {
    key_part = parts.back();
    parts.pop_back();
  }

  platform::Hotkey hotkey;
  for (std::string_view part : parts) {
    if (part.empty()) return invalid(text, "partie vide entre deux « + »");
    const auto bit = modifier_of(lower_ascii(part));
    if (!bit) return invalid(text, "« " + std::string(part) + " » n'est pas une touche de modification");
    // Bits are merged with OR, so a repeated modifier, as in "Ctrl+Control+A", changes nothing.
    hotkey.modifiers |= *bit;
  }
  if (key_part.empty()) return invalid(text, "touche principale absente");
  // "Ctrl+Shift" leaves "Shift" as the key part; it is reported as a missing key rather than an
  // unknown one.
  if (modifier_of(lower_ascii(key_part))) return invalid(text, "touche principale absente");
  const auto key = key_of(key_part);
  if (!key) return invalid(text, "touche « " + std::string(key_part) + " » inconnue");
  hotkey.key = *key;
  return hotkey;
}

}  // namespace tolvek::plugins
