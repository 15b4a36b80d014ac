// The VIQR mark operations under an arbitrary mark-key table.
//
// Input: one byte of switches; when its low bit is set, the next ten bytes
// replace the entries of MarkKeys (put back afterwards).  The bytes after
// that are taken in pairs (character, key) for VnApplyMark, and every one of
// the 256 codes is decomposed under the current table.
//
// The laws checked: VnApplyMark returns 0 or 1 and returning 0 never
// changes the character; only the low 8 bits of a character or a key count;
// VnDecompose reports its marks without gaps; a code outside the letters
// with marks is its own base letter; and, whenever the keys can be told
// apart (ten distinct bytes, none NUL, the escape key no letter), applying
// the mark keys of a decomposition to its base letter in either order gives
// the code back, and VnBaseLetter agrees with the decomposition.
#include <cstddef>
#include <cstdint>

#include "fuzz/check.h"
#include "viet/chars.h"
#include "viet/marks.h"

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
  for (int code = 0; code < 256; ++code) CheckCode(code, distinguishable);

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
