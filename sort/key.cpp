#include "sort/key.h"

#include <cstring>

#include "sort/run.h"
#include "viet/chars.h"

namespace {

// Every VISCII letter is a word character, marked or not, and so are the six
// capitals among the C0 codes: "Ẵm" is one word.  Digits are not, so in
// "12abc" the word is "abc".
bool IsLetter(char ch) { return VnCharClass(ch) >= CLASS_VOWEL; }

}  // namespace

std::size_t KeyStart(const char* line) {
  const std::size_t len = std::strlen(line);
  // A column past the end of the line leaves an empty key, or the words
  // to the left of the end.
  std::size_t pos = gKeyColumn > 0 ? static_cast<std::size_t>(gKeyColumn) : 0;
  if (pos > len) pos = len;
  if (gWordOffset == 0) return pos;

  // Counted as int: -(-32768) does not fit the option's own type.
  const int n = gWordOffset > 0 ? gWordOffset : -static_cast<int>(gWordOffset);
  int words = 0;
  bool afterNonLetter = true;

  if (gWordOffset > 0) {
    // The word the column lies in is word 1, and with /+1 the key then
    // starts at the column itself, not at the start of that word.
    for (; pos < len; ++pos) {
      if (!IsLetter(line[pos])) {
        afterNonLetter = true;
      } else if (afterNonLetter) {
        afterNonLetter = false;
        if (++words == n) return pos;
      }
    }
    return len;
  }

  // Leftwards the scan starts just before the column, so a word that begins
  // exactly at the column is not counted; it meets each word at its last
  // letter and then walks back to the first.
  while (pos > 0) {
    --pos;
    if (!IsLetter(line[pos])) {
      afterNonLetter = true;
    } else if (afterNonLetter) {
      afterNonLetter = false;
      if (++words == n) {
        while (pos > 0 && IsLetter(line[pos - 1])) --pos;
        return pos;
      }
    }
  }
  return len;
}
