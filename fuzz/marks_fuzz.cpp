// The VIQR mark operations under an arbitrary mark-key table.
//
// Input: one byte of switches; when its low bit is set, the next ten bytes
// replace the entries of MarkKeys (put back afterwards).  The bytes after
// that are taken in pairs (character, key) for VnApplyMark, and every one of
// the 256 codes is decomposed under the current table.  The same bytes, up
// to their first NUL, are also the syllable being typed: every mark key and
// the last input byte are typed on it with VnTypeKey.
//
// The laws checked: VnApplyMark returns 0 or 1 and returning 0 never
// changes the character; only the low 8 bits of a character or a key count;
// VnDecompose reports its marks without gaps; a code outside the letters
// with marks is its own base letter; and, whenever the keys can be told
// apart (ten distinct bytes, none NUL, the escape key no letter), applying
// the mark keys of a decomposition to its base letter in either order gives
// the code back, and VnBaseLetter agrees with the decomposition.  A
// keystroke changes at most one byte of the text and never its length, and
// a keystroke that reports 0 changes nothing; so does VnPlaceTone on any
// three parts, an empty vowel included, whose position names the letter
// that changed.  A vowel code taken without
// marks has a letter a-z in each of its fields, from the first on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/check.h"
#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/tone.h"

namespace {

constexpr int kKeys = 10;
constexpr int kEscape = 9;
constexpr int kFirstModifier = 5;
constexpr int kLastModifier = 7;

bool KeysDistinguishable() {
  for (int i = 0; i < kKeys; ++i) {
    if (MarkKeys[i] == '\0') return false;
    for (int j = i + 1; j < kKeys; ++j) {
      if (MarkKeys[i] == MarkKeys[j]) return false;
    }
  }
  return VnCharClass(MarkKeys[kEscape]) < CLASS_VOWEL;
}

bool IsModifierKey(char key) {
  for (int i = kFirstModifier; i <= kLastModifier; ++i) {
    if (MarkKeys[i] == key) return true;
  }
  return false;
}

int Apply(char& ch, int key) {
  const char before = ch;
  const int r = VnApplyMark(ch, key);
  FUZZ_CHECK(r == 0 || r == 1);
  if (r == 0) FUZZ_CHECK(ch == before);
  // Only the low 8 bits of the key count.
  char shifted = before;
  FUZZ_CHECK(VnApplyMark(shifted, key + 256) == r && shifted == ch);
  shifted = before;
  FUZZ_CHECK(VnApplyMark(shifted, key - 256) == r && shifted == ch);
  return r;
}

void CheckCode(int code, bool distinguishable) {
  char base = 1;
  char mark1 = 1;
  char mark2 = 1;
  const int count = VnDecompose(code, base, mark1, mark2);
  FUZZ_CHECK(count >= 1 && count <= 3);
  // A key set to NUL reads as no key at all, so the gaps can only be
  // checked under keys that are all set.
  if (distinguishable) {
    FUZZ_CHECK((mark1 == '\0') == (count == 1));
    FUZZ_CHECK((mark2 == '\0') == (count <= 2));
  }

  char again[3] = {1, 1, 1};
  FUZZ_CHECK(VnDecompose(code - 256, again[0], again[1], again[2]) == count);
  FUZZ_CHECK(again[0] == base && again[1] == mark1 && again[2] == mark2);

  if (count == 1) {
    FUZZ_CHECK(static_cast<unsigned char>(base) == code);
    FUZZ_CHECK(VnBaseLetter(code, 0) == static_cast<signed char>(code));
    FUZZ_CHECK(VnBaseLetter(code, 1) == static_cast<signed char>(code));
    return;
  }
  // Every letter with a mark has a plain ASCII letter as its base.
  FUZZ_CHECK(static_cast<unsigned char>(base) < 0x80 && VnCharClass(base) >= CLASS_VOWEL);
  FUZZ_CHECK(VnBaseLetter(code, 0) == base);
  FUZZ_CHECK(VnBaseLetter(code, 0x100) == base);  // only the low 8 bits of keep count
  if (!distinguishable) return;

  char composed = base;
  FUZZ_CHECK(Apply(composed, mark1) == 1);
  if (count == 3) FUZZ_CHECK(Apply(composed, mark2) == 1);
  FUZZ_CHECK(static_cast<unsigned char>(composed) == code);
  if (count == 3) {
    composed = base;
    FUZZ_CHECK(Apply(composed, mark2) == 1);
    FUZZ_CHECK(Apply(composed, mark1) == 1);
    FUZZ_CHECK(static_cast<unsigned char>(composed) == code);
  }

  char kept = base;
  if (IsModifierKey(mark1)) FUZZ_CHECK(Apply(kept, mark1) == 1);
  FUZZ_CHECK(VnBaseLetter(code, 1) == static_cast<signed char>(kept));
}

// Types key on an exact-size heap copy of text, so that a write past its
// terminator is caught.
void TypeKey(const char* text, std::size_t n, int key, bool distinguishable) {
  std::unique_ptr<char[]> word(new char[n + 1]);
  std::memcpy(word.get(), text, n + 1);
  const int r = VnTypeKey(word.get(), key);
  FUZZ_CHECK(r == 0 || r == 1);
  FUZZ_CHECK(word[n] == '\0');
  // A NUL is never taken as a keystroke, so no key table can shorten the
  // word.
  FUZZ_CHECK(std::strlen(word.get()) == n);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < n; ++i) changed += word[i] != text[i];
  // A key table with the escape key among the mark keys can replace a
  // letter by itself; keys that can be told apart always change it.
  FUZZ_CHECK(changed <= static_cast<std::size_t>(r));
  if (distinguishable) FUZZ_CHECK(changed == static_cast<std::size_t>(r));
}

std::unique_ptr<char[]> Piece(const char* text, std::size_t from, std::size_t to) {
  std::unique_ptr<char[]> piece(new char[to - from + 1]);
  std::memcpy(piece.get(), text + from, to - from);
  piece[to - from] = '\0';
  return piece;
}

// VnPlaceTone on the text cut into initial, vowel and final at the two
// positions given, each part an exact-size heap copy: -1 changes nothing;
// a position names the one letter of initial-then-vowel that changed, and
// key comes back as that letter.  A vowel code passed in gives what the
// code computed inside gives.
void PlaceTone(const char* text, std::size_t n, std::size_t cut1, std::size_t cut2, char typed, bool keysSet) {
  cut1 = cut1 < n ? cut1 : n;
  cut2 = cut1 + cut2 < n ? cut1 + cut2 : n;
  const std::size_t initialLength = cut1;
  const std::size_t vowelLength = cut2 - cut1;
  int results[2];
  char keys[2];
  for (int pass = 0; pass < 2; ++pass) {
    auto initial = Piece(text, 0, cut1);
    auto vowel = Piece(text, cut1, cut2);
    auto final = Piece(text, cut2, n);
    char key = typed;
    const int code = pass == 0 ? 0 : VnVowelCode(vowel.get(), 1);
    const int r = VnPlaceTone(initial.get(), vowel.get(), final.get(), key, code);
    results[pass] = r;
    keys[pass] = key;
    FUZZ_CHECK(r >= -1);
    FUZZ_CHECK(initial[initialLength] == '\0' && vowel[vowelLength] == '\0');
    std::size_t changed = 0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < initialLength + vowelLength; ++i) {
      const char now = i < initialLength ? initial[i] : vowel[i - initialLength];
      if (now != text[i]) {
        ++changed;
        where = i;
      }
    }
    if (r == -1) {
      FUZZ_CHECK(changed == 0 && key == typed);
      continue;
    }
    const auto position = static_cast<std::size_t>(r);
    FUZZ_CHECK(position < initialLength + vowelLength);
    FUZZ_CHECK(changed <= 1);
    if (changed == 1) FUZZ_CHECK(where == position);
    const char now = position < initialLength ? initial[position] : vowel[position - initialLength];
    FUZZ_CHECK(key == now);
    if (keysSet) FUZZ_CHECK(std::strlen(initial.get()) == initialLength && std::strlen(vowel.get()) == vowelLength);
    if (vowelLength == 0) FUZZ_CHECK(position < initialLength);  // only the stroke goes on the initial
  }
  FUZZ_CHECK(results[0] == results[1] && keys[0] == keys[1]);
}

void CheckVowelCode(const char* text) {
  const int code = VnVowelCode(text, 1);
  if (code == -1) return;
  FUZZ_CHECK(code > 0);
  bool ended = false;
  for (int field = 0; field < 3; ++field) {
    const int letter = (code >> (5 * field)) & 31;
    if (letter == 0) {
      ended = true;
    } else {
      FUZZ_CHECK(!ended && letter <= 26);
    }
  }
  FUZZ_CHECK(VnVowelCode(text, 0x100) == VnVowelCode(text, 0));  // only the low 8 bits of flag count
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t switches = data[0];
  std::size_t at = 1;

  int saved[kKeys];
  for (int i = 0; i < kKeys; ++i) saved[i] = VnGetMarkKey(i);
  if ((switches & 1) && size >= at + kKeys) {
    for (int i = 0; i < kKeys; ++i) {
      VnSetMarkKey(i, data[at + static_cast<std::size_t>(i)]);
      FUZZ_CHECK(VnGetMarkKey(i) == static_cast<signed char>(data[at + static_cast<std::size_t>(i)]));
    }
    at += kKeys;
  }
  // An index above 9 (by its low 8 bits) reads -1 and changes nothing.
  const int outside = 10 + (switches >> 1);
  const char before = MarkKeys[0];
  VnSetMarkKey(outside, 'x');
  FUZZ_CHECK(VnGetMarkKey(outside) == -1 && MarkKeys[0] == before);

  const bool distinguishable = KeysDistinguishable();
  const bool keysSet = std::memchr(MarkKeys, 0, kKeys) == nullptr;
  for (int code = 0; code < 256; ++code) CheckCode(code, distinguishable);

  const char* rest = reinterpret_cast<const char*>(data + at);
  const std::size_t restSize = size - at;
  const void* nul = restSize > 0 ? std::memchr(rest, 0, restSize) : nullptr;
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - rest) : restSize;
  std::unique_ptr<char[]> text(new char[n + 1]);
  if (n > 0) std::memcpy(text.get(), rest, n);
  text[n] = '\0';
  CheckVowelCode(text.get());
  for (int i = 0; i < kKeys; ++i) TypeKey(text.get(), n, MarkKeys[i], distinguishable);
  TypeKey(text.get(), n, static_cast<signed char>(data[size - 1]), distinguishable);
  for (int i = 0; i < kKeys; ++i) {
    PlaceTone(text.get(), n, (switches >> 1) & 3, (switches >> 3) & 7, MarkKeys[i], keysSet);
  }

  for (; at + 1 < size; at += 2) {
    char ch = static_cast<char>(data[at]);
    const int key = static_cast<signed char>(data[at + 1]);
    const char original = ch;
    const int r = Apply(ch, key);
    char shifted = original;
    // The character is one byte; how the caller's int looked does not matter
    // for the key, and the result is the same for every spelling of it.
    FUZZ_CHECK(VnApplyMark(shifted, key & 0xFF) == r && shifted == ch);
    if (r == 1 && distinguishable) FUZZ_CHECK(ch != original);
  }

  for (int i = 0; i < kKeys; ++i) VnSetMarkKey(i, saved[i]);
  return 0;
}
