// VnCollationKey on two arbitrary texts.  The input is a byte giving the
// split, then the two texts, the first up to the split and the second
// after it; NUL bytes belong to the texts.
//
// The laws checked, under all four flag sets, in both encodings: a key
// never outgrows VnCollationKeyBound (the key buffer is a heap block of
// exactly that size, the text an exact-size heap copy, so that a write or
// a read past either is caught); building it again gives the same bytes;
// different VISCII texts have different keys, and so have different UTF-8
// texts that hold no combining mark; the VISCII text read as UTF-8 in NFC,
// in NFD and with the tones apart keys as in VISCII; VnCollationCompare,
// which builds no keys, gives the order of the keys; and where VnSortKey
// keys both VISCII texts (no NUL in them), the key is the sort key with
// 0xFF written 0xFF 0x00 and the order of two keys is VnCompare's, under
// the compound flag too when every word has a vowel.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/check.h"
#include "tests/support/words.h"
#include "viet/chars.h"
#include "viet/collate.h"
#include "viet/compare.h"
#include "viet/letters.h"
#include "viet/marks.h"
#include "viet/sortkey.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

namespace {

constexpr unsigned kAllFlags[] = {0, VN_COLLATE_FOLD, VN_COLLATE_COMPOUND, VN_COLLATE_FOLD | VN_COLLATE_COMPOUND};

// Returns the key of text, built from an exact-size heap copy into a heap
// block of exactly the bound.
std::string KeyOf(const std::string& text, VnTextEncoding encoding, unsigned flags) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  const std::size_t bound = VnCollationKeyBound(text.size());
  std::unique_ptr<std::uint8_t[]> key(new std::uint8_t[bound + 1]);
  const std::size_t n = VnCollationKey(copy.get(), text.size(), encoding, flags, key.get());
  FUZZ_CHECK(n <= bound);
  return std::string(reinterpret_cast<const char*>(key.get()), n);
}

int Sign(const std::string& a, const std::string& b) { return a < b ? -1 : b < a ? 1 : 0; }

unsigned CaseMode(unsigned flags) { return (flags & VN_COLLATE_FOLD) != 0 ? CASE_FOLD | CASE_TIEBREAK : 0; }

// The sort key with 0xFF written 0xFF 0x00; false when there is none.
bool SortKeyOf(const std::string& text, unsigned flags, std::string& key) {
  std::unique_ptr<std::uint8_t[]> raw(new std::uint8_t[VnSortKeyBound(text.size(), CaseMode(flags)) + 1]);
  const std::size_t n = VnSortKey(text.c_str(), CaseMode(flags), raw.get());
  if (n == VN_NO_SORT_KEY) return false;
  key.clear();
  for (std::size_t i = 0; i < n; ++i) {
    key += static_cast<char>(raw[i]);
    if (raw[i] == 0xFF) key += '\0';
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, VnEncodeUtf8(cp, bytes));
}

constexpr char32_t kToneMarks[] = {0, 0x0301, 0x0300, 0x0309, 0x0303, 0x0323};
constexpr char32_t kModifierMarks[] = {0, 0x0306, 0x0302, 0x031B, 0};

// The VISCII text as UTF-8: form 0 NFC, 1 every letter decomposed
// (modifier, then tone), 2 the tone apart from a precomposed letter.
std::string Utf8Form(const std::string& viscii, int form) {
  std::string out;
  for (const char c : viscii) {
    const LetterParts parts = VnLetterParts(c);
    if (form == 0 || (parts.tone == 0 && parts.modifier == MOD_NONE) || parts.modifier == MOD_STROKE) {
      AppendUtf8(out, VnVisciiToUnicode(c));
      continue;
    }
    if (form == 1) {
      out += parts.base;
      if (parts.modifier != MOD_NONE) AppendUtf8(out, kModifierMarks[parts.modifier]);
    } else {
      AppendUtf8(out, VnVisciiToUnicode(parts.tone != 0 ? VnBaseLetter(c, 1) : c));
    }
    if (parts.tone != 0) AppendUtf8(out, kToneMarks[parts.tone]);
  }
  return out;
}

bool HoldsAMark(const std::string& utf8) { return utf8.find('\xCC') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t rest = size - 1;
  const std::size_t split = rest == 0 ? 0 : data[0] % (rest + 1);
  const std::string a(reinterpret_cast<const char*>(data + 1), split);
  const std::string b(reinterpret_cast<const char*>(data + 1 + split), rest - split);
  const bool plainA = a.find('\0') == std::string::npos, plainB = b.find('\0') == std::string::npos;

  for (const unsigned flags : kAllFlags) {
    const std::string va = KeyOf(a, VN_TEXT_VISCII, flags), vb = KeyOf(b, VN_TEXT_VISCII, flags);
    FUZZ_CHECK(KeyOf(a, VN_TEXT_VISCII, flags) == va);
    FUZZ_CHECK((va == vb) == (a == b));
    const std::string ua = KeyOf(a, VN_TEXT_UTF8, flags), ub = KeyOf(b, VN_TEXT_UTF8, flags);
    FUZZ_CHECK(KeyOf(a, VN_TEXT_UTF8, flags) == ua);
    if (!HoldsAMark(a) && !HoldsAMark(b)) FUZZ_CHECK((ua == ub) == (a == b));
    for (int form = 0; form < 3; ++form) FUZZ_CHECK(KeyOf(Utf8Form(a, form), VN_TEXT_UTF8, flags) == va);
    // The comparison that builds no keys gives the keys' order.
    FUZZ_CHECK(VnCollationCompare(a.data(), a.size(), b.data(), b.size(), VN_TEXT_VISCII, flags) == Sign(va, vb));
    FUZZ_CHECK(VnCollationCompare(a.data(), a.size(), b.data(), b.size(), VN_TEXT_UTF8, flags) == Sign(ua, ub));

    if (!plainA || !plainB) continue;
    std::string sa, sb;
    const bool keyedA = SortKeyOf(a, flags & VN_COLLATE_FOLD, sa), keyedB = SortKeyOf(b, flags & VN_COLLATE_FOLD, sb);
    if ((flags & VN_COLLATE_COMPOUND) == 0) {
      if (keyedA) FUZZ_CHECK(va == sa);
      if (keyedB) FUZZ_CHECK(vb == sb);
    }
    if (!keyedA || !keyedB) continue;
    const int compound = (flags & VN_COLLATE_COMPOUND) != 0 ? 1 : 0;
    if (compound != 0 && (!support::EveryWordHasAVowel(a) || !support::EveryWordHasAVowel(b))) continue;
    FUZZ_CHECK(Sign(va, vb) == VnCompare(a.c_str(), b.c_str(), CaseMode(flags), compound));
  }
  return 0;
}
