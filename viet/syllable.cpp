#include "viet/syllable.h"

#include "viet/chars.h"
#include "viet/internal/syllable.h"
#include "viet/marks.h"

namespace {

enum State { IN_INITIAL, IN_VOWEL, IN_FINAL };

// The worst case for the marks: four initial đ, four vowels with two keys
// each, three final đ (15 keys), and a rejected twelfth letter that writes
// two more before the split gives up, then the terminator.
static_assert(sizeof SyllableParts::marks >= 4 + 4 * 2 + 3 + 2 + 1);

// Appends c to a part that the caller has checked has room, keeping it
// terminated.
void Append(char* part, int& count, char c) {
  part[count++] = c;
  part[count] = '\0';
}

}  // namespace

int VnSplitSyllable(const char* text, SyllableParts& parts, int flags) {
  parts.initial[0] = parts.vowel[0] = parts.final[0] = parts.marks[0] = '\0';
  State state = IN_INITIAL;
  int count = 0;  // letters in the part being filled
  int keys = 0;   // mark keys collected
  for (int pos = 0;;) {
    char c = text[pos++];
    if (flags & SPLIT_LOWER) c = static_cast<char>(VnToLower(c));
    if (flags & SPLIT_DECOMPOSE) {
      char base = '\0';
      keys += VnDecompose(c, base, parts.marks[keys], parts.marks[keys + 1]) - 1;
      parts.marks[keys] = '\0';
      c = base;
    }
    const int cls = VnCharClass(c);
    switch (state) {
      case IN_INITIAL:
        if (cls == CLASS_CONSONANT) {
          if (count == viet_syllable::MAX_INITIAL) return 0;
          Append(parts.initial, count, c);
          break;
        }
        if (cls != CLASS_VOWEL) return 0;  // no vowel before the first non-letter
        // Spelling puts the u of "qua" and the i of "gia" with the initial
        // consonant; "gi" alone ("gì") keeps the i as its vowel, and "qu"
        // without a vowel after it is no syllable.  The next byte is taken
        // as it stands in the text.
        if ((flags & SPLIT_QU_GI) && count == 1) {
          const char first = parts.initial[0];
          const bool nextIsVowel = VnCharClass(text[pos]) == CLASS_VOWEL;
          if ((first == 'q' || first == 'Q') && (c == 'u' || c == 'U')) {
            if (!nextIsVowel) return 0;
            Append(parts.initial, count, c);
            break;
          }
          if ((first == 'g' || first == 'G') && (c == 'i' || c == 'I') && nextIsVowel) {
            Append(parts.initial, count, c);
            break;
          }
        }
        state = IN_VOWEL;
        count = 0;
        Append(parts.vowel, count, c);
        break;
      case IN_VOWEL:
        if (cls == CLASS_CONSONANT) {
          state = IN_FINAL;
          count = 0;
          Append(parts.final, count, c);
        } else if (cls == CLASS_VOWEL) {
          if (count == viet_syllable::MAX_VOWEL) return 0;
          Append(parts.vowel, count, c);
        } else {
          return pos - 1;
        }
        break;
      case IN_FINAL:
        if (cls == CLASS_CONSONANT) {
          if (count == viet_syllable::MAX_FINAL) return 0;
          Append(parts.final, count, c);
        } else if (cls == CLASS_VOWEL) {
          return 0;  // "bana": a vowel after the final consonant
        } else {
          return pos - 1;
        }
        break;
    }
  }
}
