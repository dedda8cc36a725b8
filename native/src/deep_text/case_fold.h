#pragma once
// Lower case, one character for one: a character whose lower case is
// several characters (İ) stays as it is.

namespace tolvek::deep_text {
char32_t fold_case(char32_t c);
}  // namespace tolvek::deep_text
