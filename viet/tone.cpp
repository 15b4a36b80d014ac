#include "viet/tone.h"

#include <cstring>

#include "viet/chars.h"
#include "viet/internal/codes.h"
#include "viet/internal/mark_state.h"
#include "viet/internal/syllable.h"
#include "viet/marks.h"
#include "viet/syllable.h"

namespace {

using viet_codes::Codes;

constexpr int KEY_HORN = MARK_KEY_MODIFIERS + 2;  // after the breve and the circumflex

// Vowel codes of the clusters that keep the mark on their last letter:
// "huế", "thuở".  Taken from the bare letters, so ư-ơ is u-o too.
constexpr int CODE_UE = ('u' - 96) | ('e' - 96) << 5;
constexpr int CODE_UO = ('u' - 96) | ('o' - 96) << 5;
static_assert(CODE_UE == 181 && CODE_UO == 501);
constexpr int FIRST_TWO_FIELDS = 0x3FF;

bool IsMarkKey(char k) {
  for (int i = 0; i < MARK_KEY_ESCAPE; ++i)
    if (MarkKeys[i] == k) return true;
  return false;
}

// A key is a tone key when the first entry that holds it is one, as
// VnApplyMark takes it.
bool IsToneKey(char k) {
  for (int i = 0; i < MARK_KEY_ESCAPE; ++i)
    if (MarkKeys[i] == k) return i >= MARK_KEY_TONES && i < MARK_KEY_MODIFIERS;
  return false;
}

// The small letter under c with its tone gone.  A modifier stays (ô, ư),
// so only an o, a, e, u or y without one comes out as that ASCII letter.
// From the letter tables, so that no replaced mark key changes it.
unsigned char Untoned(char c) { return viet_codes::Lower(Codes.toneless[static_cast<unsigned char>(c)]); }

// The longest syllable whose spelling the styles disagree on: four initial
// consonants, as many as a split takes, and the two vowels.
constexpr int kMaxRestyled = viet_syllable::MAX_INITIAL + 2;

// Whether the two styles put a tone on different vowels of this syllable:
// no final consonant, and a vowel of exactly two letters without modifiers,
// o-a, o-e or u-y in either case ("hoa", "KHOE", "Thuy"), toned or not.  Not
// after a q: the split puts the u of "quy" with the initial and leaves y
// alone as the vowel, but keeps a toned u ("qúy") with the vowel, and "quý"
// is the spelling in both styles.
bool StylesDisagree(const char* initial, const char* vowel, const char* final) {
  if (final[0] != '\0' || vowel[0] == '\0' || vowel[1] == '\0' || vowel[2] != '\0') return false;
  const unsigned char first = Untoned(vowel[0]), second = Untoned(vowel[1]);
  const bool pair = (first == 'o' && (second == 'a' || second == 'e')) || (first == 'u' && second == 'y');
  if (!pair) return false;
  const std::size_t n = std::strlen(initial);
  if (n >= 1 && Untoned(initial[n - 1]) == 'q') return false;
  if (n >= 2 && Untoned(initial[n - 1]) == 'u' && Untoned(initial[n - 2]) == 'q') return false;
  return true;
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

int VnPlaceTone(char* initial, char* vowel, const char* final, char& key, int code, int style) {
  if (style != TONE_STYLE_OLD && style != TONE_STYLE_NEW) return -1;
  // No vowel, no syllable: nothing to place a mark on, not even the stroke
  // (the keystroke path never gets this far with such a text either).
  if (vowel[0] == '\0') return -1;
  const char k = key;
  if (k == MarkKeys[MARK_KEY_STROKE]) {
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
  // The new style gives the tone of "hoa", "khoe" and "thuy" to their
  // second vowel: "hoà", "khoẻ", "thuý".  Modifiers stay where they go.
  if (style == TONE_STYLE_NEW && IsToneKey(k) && StylesDisagree(initial, vowel, final)) pos = n - 1;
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

int VnTypeKey(char* word, int key, int style) {
  // Lower-cased, so that a D typed for the stroke counts as d; a key entry
  // holding a capital therefore never matches.
  char k = static_cast<char>(VnToLower(key));
  // A NUL is no keystroke: were it a mark key, it could land in the word as
  // a terminator and shorten it.
  if (k == '\0' || !IsMarkKey(k)) return 0;
  SyllableParts parts;
  if (VnSplitSyllable(word, parts, SPLIT_QU_GI) == 0) return 0;
  const int pos = VnPlaceTone(parts.initial, parts.vowel, parts.final, k, VnVowelCode(parts.vowel, 1), style);
  if (pos < 0) return 0;
  // The split copied the letters unchanged, so position pos of the
  // syllable is position pos of word.
  word[pos] = k;
  return 1;
}

int VnRestyleTone(char* text, int length, int style) {
  if (style != TONE_STYLE_OLD && style != TONE_STYLE_NEW) return 0;
  if (length < 0) {
    length = 0;
    while (length <= kMaxRestyled && text[length] != '\0') ++length;
  }
  if (length < 2 || length > kMaxRestyled) return 0;
  // The split reads up to a non-letter, which the caller's text need not
  // hold right after the span: it splits a terminated copy.
  char copy[kMaxRestyled + 1];
  std::memcpy(copy, text, static_cast<std::size_t>(length));
  copy[length] = '\0';
  SyllableParts parts;
  if (VnSplitSyllable(copy, parts, SPLIT_QU_GI) != length) return 0;
  if (!StylesDisagree(parts.initial, parts.vowel, parts.final)) return 0;
  const int first = static_cast<int>(std::strlen(parts.initial));
  const int tones[2] = {Codes.tone[static_cast<unsigned char>(text[first])],
                        Codes.tone[static_cast<unsigned char>(text[first + 1])]};
  // "hoa" has nothing to move; "hòá" is no spelling of either style.
  if ((tones[0] == 0) == (tones[1] == 0)) return 0;
  const int from = tones[0] != 0 ? 0 : 1;
  const int to = style == TONE_STYLE_OLD ? 0 : 1;
  if (from == to) return 0;
  char moved = text[first + to];
  // Never fails: a plain o, a, e, u or y takes every tone.
  if (!viet_marks::ApplyTone(moved, tones[from])) return 0;
  text[first + from] = static_cast<char>(Codes.toneless[static_cast<unsigned char>(text[first + from])]);
  text[first + to] = moved;
  return 1;
}
