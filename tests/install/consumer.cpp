// Uses every public header of the installed library; exits 0 when the
// answers are right.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/letters.h"
#include "viet/marks.h"
#include "viet/sortkey.h"
#include "viet/syllable.h"
#include "viet/tone.h"

// The parts of a letter are there at compile time.
static_assert(VnLetterParts(0xA1).base == 'a' && VnLetterParts(0xA1).modifier == MOD_BREVE &&
              VnLetterParts(0xA1).tone == 1);

int main() {
  int faults = 0;
  // The lambda holds faults by reference and does not return early from main, so one wrong answer
  // leaves the later checks to run and still turns the exit status into 1.
  const auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("wrong: %s\n", what);
      ++faults;
    }
  };
  check(VnToUpper(0xE1) == 0xC1, "VnToUpper of \\xE1");
  check(VnCharClass(0xF0) == CLASS_CONSONANT, "VnCharClass of \\xF0");
  check(VnCompare("an", "\xE0n", 0, 0) < 0, "an before \\xE0n");
  char base, mark1, mark2;
  // The order of the && matters: base and the two marks start uninitialised and are read only
  // after the call has returned 3.
  check(VnDecompose(0xA1, base, mark1, mark2) == 3 && base == 'a' && mark1 == '(' && mark2 == '\'',
        "VnDecompose of \\xA1");
  std::uint8_t an[16], grave[16];
  const std::size_t na = VnSortKey("an", 0, an);
  const std::size_t ng = VnSortKey("\xE0n", 0, grave);
  // Both results are tested against VN_NO_SORT_KEY before either serves as a length. The memcmp
  // must find its difference within the shorter key.
  check(na != VN_NO_SORT_KEY && ng != VN_NO_SORT_KEY && na <= VnSortKeyBound(2, 0) && ng <= VnSortKeyBound(2, 0) &&
            std::memcmp(an, grave, na < ng ? na : ng) < 0,
        "the sort key of an before that of \\xE0n");
  char word[] = "hoa";
  check(VnTypeKey(word, '`') == 1 && std::strcmp(word, "h\xF2" "a") == 0, "VnTypeKey on hoa");
  if (faults == 0) std::printf("viet consumer ok\n");
  return faults == 0 ? 0 : 1;
}
