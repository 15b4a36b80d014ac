#include "viet/tone.h"

#include <cstring>

#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/syllable.h"

namespace {

constexpr int KEY_HORN = 7;
constexpr int KEY_STROKE = 8;
constexpr int KEYS_MATCHED = 9;

// Vowel codes of the clusters that keep the mark on their last letter:
// "huế", "thuở".  Taken from the bare letters, so ư-ơ is u-o too.
constexpr int CODE_UE = ('u' - 96) | ('e' - 96) << 5;
constexpr int CODE_UO = ('u' - 96) | ('o' - 96) << 5;
static_assert(CODE_UE == 181 && CODE_UO == 501);
constexpr int FIRST_TWO_FIELDS = 0x3FF;

bool IsMarkKey(char k) {
  for (int i = 0; i < KEYS_MATCHED; ++i)
    if (MarkKeys[i] == k) return true;
  return false;
}

}  // namespace

std::int16_t VnVowelCode(const char* text, int flag) {
  const bool bare = (flag & 0xFF) != 0;
  int code = -1;
  // Every Vietnamese small letter, marked or not, sorts between a and z; a
  // digit, punctuation, a space or NUL ends the cluster.
  for (int i = 0; i < 3; ++i) {
    int ch = VnToLower(text[i]);
    if (ch == 0 || VnCompareChar(ch, 'a') < 0 || VnCompareChar(ch, 'z') > 0) break;
    if (i == 0) code = 0;
    if (bare) ch = VnBaseLetter(ch, 0);
    // A marked letter taken as it is spills over into the next field; the
    // fields are OR-ed, not added (ư-ơ-i gives 12287).
    code |= (ch - 96) << 5 * i;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(code));
}

int VnPlaceTone(char* initial, char* vowel, const char* final, char& key, int code) {
  // No vowel, no syllable: nothing to place a mark on, not even the stroke
  // (the keystroke path never gets this far with such a text either).
  if (vowel[0] == '\0') return -1;
  const char k = key;
  if (k == MarkKeys[KEY_STROKE]) {
    // "di" + d gives "đi": the stroke belongs to the initial d.
    if (initial[0] == '\0' || !VnApplyMark(initial[0], k)) return -1;
    key = initial[0];
    return 0;
  }
  if (code == 0) code = VnVowelCode(vowel, 1);
  const int n = static_cast<int>(std::strlen(vowel));
  int pos = n - 1;
  // An open syllable puts the mark on the vowel before the last ("hòa",
  // "hoài"); a final consonant keeps it on the last ("hoàn", "khuyển"), and
  // so do u-e and u-o ("huế", "thuở").
  if (n >= 2 && final[0] == '\0' && code != CODE_UE && code != CODE_UO) pos = n - 2;
  bool placed = VnApplyMark(vowel[pos], k) != 0;
  // A second horn on u-ơ goes to the u: "nguơi" becomes "ngươi".  The code
  // may come from the caller, so never step left of the vowel's start.
  if (!placed && k == MarkKeys[KEY_HORN] && (code & FIRST_TWO_FIELDS) == CODE_UO && pos > 0) {
    --pos;
    placed = VnApplyMark(vowel[pos], k) != 0;
  }
  if (!placed) return -1;
  key = vowel[pos];
  return pos + static_cast<int>(std::strlen(initial));
}

int VnTypeKey(char* word, int key) {
  // Lower-cased, so that a D typed for the stroke counts as d; a key entry
  // holding a capital therefore never matches.
  char k = static_cast<char>(VnToLower(key));
  // A NUL is no keystroke: were it a mark key, it could land in the word as
  // a terminator and shorten it.
  if (k == '\0' || !IsMarkKey(k)) return 0;
  SyllableParts parts;
  if (VnSplitSyllable(word, parts, SPLIT_QU_GI) == 0) return 0;
  const int pos = VnPlaceTone(parts.initial, parts.vowel, parts.final, k, VnVowelCode(parts.vowel, 1));
  if (pos < 0) return 0;
  // The split copied the letters unchanged, so position pos of the
  // syllable is position pos of word.
  word[pos] = k;
  return 1;
}
