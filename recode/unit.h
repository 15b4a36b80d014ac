// One character of a line on its way through vnrecode: its code point, the
// column it came from, and what is wrong with it, if anything.
#ifndef RECODE_UNIT_H
#define RECODE_UNIT_H

#include <vector>

#include "recode/utf8.h"

namespace recode {

// What stops a character.  The first values are those of Utf8Error.
enum Problem {
  PROBLEM_NONE = UTF8_OK,
  PROBLEM_NOT_ASCII = UTF8_TOO_BIG + 1,  // a byte of 0x80 or above in VIQR
  PROBLEM_UNWRITABLE,                    // the output encoding has no form for the character
};

struct Unit {
  char32_t cp;   // the character; when problem is set, the byte or value its message names
  int column;    // 1-based, counted in characters of the input line
  int problem;   // PROBLEM_NONE or the reason the character cannot be read
};

using Units = std::vector<Unit>;

}  // namespace recode

#endif  // RECODE_UNIT_H
