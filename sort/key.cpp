#include "sort/key.h"

#include <cstring>

#include "sort/options.h"
#include "viet/chars.h"

namespace {

// Every VISCII letter is a word character, marked or not, and so are the six
// capitals among the C0 codes: "Ẵm" is one word.  Digits are not, so in
// "12abc" the word is "abc".
bool IsLetter(char ch) { return VnCharClass(ch) >= CLASS_VOWEL; }

}  // namespace

std::size_t KeyStart(const char* line) {
  // The line is measured only as far as the answer needs: KeyStart runs on
  // every line read, and most keys start at the column or at a word near it.
  // A column past the end of the line leaves an empty key, or the words to
  // the left of the end.
  const std::size_t column = gKeyColumn > 0 ? static_cast<std::size_t>(gKeyColumn) : 0;
  std::size_t pos = column > 0 ? ::strnlen(line, column) : 0;
  if (gWordOffset == 0) return pos;

  // Counted as int: -(-32768) does not fit the option's own type.
  const int n = gWordOffset > 0 ? gWordOffset : -static_cast<int>(gWordOffset);
  int words = 0;
  bool afterNonLetter = true;

  if (gWordOffset > 0) {
    // The word the column lies in is word 1, and with /+1 the key then
    // starts at the column itself, not at the start of that word.  The NUL
    // that ends the line is no letter, so the scan stops on it: the empty key.
    for (; line[pos] != '\0'; ++pos) {
      if (!IsLetter(line[pos])) {
        afterNonLetter = true;
      } else if (afterNonLetter) {
        afterNonLetter = false;
        if (++words == n) return pos;
      }
    }
    return pos;
  }

  // Leftwards the scan starts just before the column, so a word that begins
  // exactly at the column is not counted; it meets each word at its last
  // letter and then walks back to the first.
  const std::size_t end = pos;  // the column, or the end of a shorter line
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
  return end + std::strlen(line + end);
}

bool KeysStartAtLines() { return gKeyColumn <= 0 && gWordOffset == 0; }
