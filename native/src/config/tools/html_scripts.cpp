/*
 * Extracts the text of a page's inline scripts with a forward scan rather than a full HTML parser.
 * The scan jumps from one "<" to the next, steps over comments, reads a script tag's attributes to
 * see whether it loads from src, and then takes the text up to the closing tag. Markup that is cut
 * short ends the scan, and the scripts found before it are kept.
 */
#include "common/text.h"
#include "config/tools/tooling.h"

namespace tolvek::config::tooling {
namespace {

// The prefix must already be lowercase, since only the text is folded, and at must not exceed
// text.size(), or the unsigned subtraction wraps.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::size_t find_nocase(std::string_view text, std::size_t from, std::string_view needle) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (starts_with_nocase(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

// Reads the attributes of a start tag from just after its name. Answers the
// position after ">" (npos when the tag never closes) and whether one of the
// attributes is src.
std::size_t read_attributes(std::string_view html, std::size_t at, bool& has_src) {
  has_src = false;
  while (at < html.size()) {
    while (at < html.size() && (is_space(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') return at + 1;
    std::size_t name_start = at;
    while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' &&
           html[at] != '/') {
      ++at;
    }
    std::string name;
    for (std::size_t i = name_start; i < at; ++i) name += lower(html[i]);
    if (name == "src") has_src = true;
    while (at < html.size() && is_space(html[at])) ++at;
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && is_space(html[at])) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        // A quoted value may itself hold ">" or "/", so it is skipped whole, up to the same quote
        // character.
        std::size_t close = html.find(html[at], at + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        at = close + 1;
      } else {
        while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while (at < html.size()) {
    std::size_t open = html.find('<', at);
    if (open == std::string_view::npos) break;
    if (html.compare(open, 4, "<!--") == 0) {
      std::size_t close = html.find("-->", open + 4);
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    std::size_t after_name = open + 7;
    // The character after the name must end it, so "<scripted>" is not taken for a script.
    if (!starts_with_nocase(html, open, "<script") ||
        (after_name < html.size() && !is_space(html[after_name]) && html[after_name] != '>' &&
         html[after_name] != '/')) {
      at = open + 1;
      continue;
    }
    bool has_src = false;
    std::size_t body_start = read_attributes(html, after_name, has_src);
    if (body_start == std::string_view::npos) break;
    std::size_t body_end = find_nocase(html, body_start, "</script");
    if (body_end == std::string_view::npos) break;
    // Kept byte for byte, whitespace included, because a CSP hash covers the exact text. With src
    // the body is passed over.
    if (!has_src) scripts.emplace_back(html.substr(body_start, body_end - body_start));
    at = body_end + 8;
  }
  return scripts;
}

}  // namespace tolvek::config::tooling
