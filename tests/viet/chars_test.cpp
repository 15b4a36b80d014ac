// The character model against its edge cases and against independent
// oracles: glibc's iconv names the Unicode letter of each VISCII code, and
// ICU says whether it is a letter, what its other case is and which base
// letter, modifier and tone it is made of.
#include <gtest/gtest.h>
#if TALVEK_HAVE_ICU
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#endif

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "tests/support/viscii.h"
#include "viet/chars.h"

namespace {

#if TALVEK_HAVE_ICU
// What ICU makes of one VISCII code: a letter or not, and for a letter its
// base letter and the ranks of its modifier and tone in Vietnamese order.
struct Letter {
  bool isLetter = false;
  int base = 0;      // ASCII base letter in the letter's own case
  int modifier = 0;  // none, stroke or breve, circumflex, horn
  int tone = 0;      // none, acute, grave, hook above, tilde, dot below
};

Letter Analyse(int code) {
  Letter l;
  const std::uint32_t cp = support::IconvVisciiToCodePoint(code);
  if (code == 0 || !u_isalpha(static_cast<UChar32>(cp))) return l;
  l.isLetter = true;
  if (cp == 0x0110 || cp == 0x0111) {  // Đ đ have no decomposition
    l.base = cp == 0x0110 ? 'D' : 'd';
    l.modifier = 1;
    return l;
  }
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  UChar src[1] = {static_cast<UChar>(cp)};
  UChar out[8] = {};
  int len = unorm2_normalize(nfd, src, 1, out, 8, &err);
  if (U_FAILURE(err) || len < 1) return l;
  l.base = out[0];
  for (int i = 1; i < len; ++i) switch (out[i]) {
      case 0x0306: l.modifier = 1; break;
      case 0x0302: l.modifier = 2; break;
      case 0x031B: l.modifier = 3; break;
      case 0x0301: l.tone = 1; break;
      case 0x0300: l.tone = 2; break;
      case 0x0309: l.tone = 3; break;
      case 0x0303: l.tone = 4; break;
      case 0x0323: l.tone = 5; break;
      default: l.base = -1;  // a mark no Vietnamese letter has
    }
  return l;
}

bool IsPlainVowel(int base) {
  for (char v : "aeiouyAEIOUY")
    if (v != 0 && v == base) return true;
  return false;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Each code as the three ints a caller may pass for it: the code itself, the
// value a signed char holds, and the code with high bits set.
std::array<int, 3> Spellings(int code) {
  return {code, static_cast<signed char>(code), code | 0x7F00};
}
#endif  // TALVEK_HAVE_ICU

}  // namespace

TEST(CharClass, EdgeCases) {
  struct Case {
    int ch;
    int expected;
  };
  const Case cases[] = {
      {0x00, CLASS_END},       {0x01, CLASS_CONTROL},   {0x1F, CLASS_CONTROL},
      {0x02, CLASS_VOWEL},     {0x14, CLASS_VOWEL},     {0x1E, CLASS_VOWEL},
      {0x20, CLASS_SEPARATOR}, {0x30, CLASS_SEPARATOR}, {0x40, CLASS_SEPARATOR},
      {0x5B, CLASS_SEPARATOR}, {0x60, CLASS_SEPARATOR}, {0x7B, CLASS_SEPARATOR},
      {0x7F, CLASS_SEPARATOR}, {'y', CLASS_VOWEL},      {'Y', CLASS_VOWEL},
      {'d', CLASS_CONSONANT},  {'f', CLASS_CONSONANT},  {'z', CLASS_CONSONANT},
      {0x80, CLASS_VOWEL},     {0xFF, CLASS_VOWEL},     {0xD0, CLASS_CONSONANT},
      {0xF0, CLASS_CONSONANT}, {-1, CLASS_VOWEL},       {-48, CLASS_CONSONANT},
      {0x100, CLASS_END},      {0x141, CLASS_VOWEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ch " << c.ch);
    EXPECT_EQ(VnCharClass(c.ch), c.expected);
  }
}

#if TALVEK_HAVE_ICU
TEST(CharClass, EveryCodeAgreesWithIcu) {
  if (!support::IconvHasViscii()) GTEST_SKIP() << "iconv has no VISCII";
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    const Letter l = Analyse(code);
    int expected = CLASS_SEPARATOR;
    if (code == 0)
      expected = CLASS_END;
    else if (l.isLetter)
      expected = IsPlainVowel(l.base) ? CLASS_VOWEL : CLASS_CONSONANT;
    else if (code < 0x20)
      expected = CLASS_CONTROL;
    for (int ch : Spellings(code)) EXPECT_EQ(VnCharClass(ch), expected) << "passed as " << ch;
  }
}
#endif  // TALVEK_HAVE_ICU

TEST(CaseMapping, EdgeCases) {
  struct Case {
    int ch;
    int lower;
    int upper;
  };
  const Case cases[] = {
      // The C0 capitals and their small letters in the upper half.
      {0x02, 0xC6, 0x02}, {0xC6, 0xC6, 0x02}, {0x05, 0xC7, 0x05}, {0xC7, 0xC7, 0x05},
      {0x06, 0xE7, 0x06}, {0xE7, 0xE7, 0x06}, {0x14, 0xD6, 0x14}, {0xD6, 0xD6, 0x14},
      {0x19, 0xDB, 0x19}, {0xDB, 0xDB, 0x19}, {0x1E, 0xDC, 0x1E}, {0xDC, 0xDC, 0x1E},
      // ạ holds the only zero entry; ữ the entry -127.
      {0x80, 0xD5, 0x80}, {0xD5, 0xD5, 0x80}, {0xFF, 0xE6, 0xFF}, {0xE6, 0xE6, 0xFF},
      {0xD0, 0xF0, 0xD0}, {0xF0, 0xF0, 0xD0}, {0x81, 0xA1, 0x81}, {0xA1, 0xA1, 0x81},
      // á passed as a negative char still gives a positive result.
      {-31, 0xE1, 0xC1},  {-63, 0xE1, 0xC1},
      {'A', 'a', 'A'},    {'z', 'z', 'Z'},    {'@', '@', '@'},    {'[', '[', '['},
      {0x00, 0x00, 0x00}, {0x01, 0x01, 0x01}, {0x7F, 0x7F, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ch " << c.ch);
    EXPECT_EQ(VnToLower(c.ch), c.lower);
    EXPECT_EQ(VnToUpper(c.ch), c.upper);
  }
}

#if TALVEK_HAVE_ICU
TEST(CaseMapping, EveryCodeAgreesWithIcu) {
  if (!support::IconvHasViscii()) GTEST_SKIP() << "iconv has no VISCII";
  int capitals = 0, smalls = 0;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    const auto cp = static_cast<UChar32>(support::IconvVisciiToCodePoint(code));
    int lower = code, upper = code;
    if (code != 0 && u_isalpha(cp)) {
      lower = support::IconvCodePointToViscii(static_cast<std::uint32_t>(u_tolower(cp)));
      upper = support::IconvCodePointToViscii(static_cast<std::uint32_t>(u_toupper(cp)));
    }
    capitals += lower != code;
    smalls += upper != code;
    for (int ch : Spellings(code)) {
      EXPECT_EQ(VnToLower(ch), lower) << "passed as " << ch;
      EXPECT_EQ(VnToUpper(ch), upper) << "passed as " << ch;
    }
  }
  EXPECT_EQ(capitals, 26 + 61 + 6);
  EXPECT_EQ(smalls, 26 + 67);
}
#endif  // TALVEK_HAVE_ICU

TEST(CaseMapping, RoundTripsAndLeavesNonLettersAlone) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    const int lower = VnToLower(code), upper = VnToUpper(code);
    if (VnCharClass(code) < CLASS_VOWEL) {
      EXPECT_EQ(lower, code);
      EXPECT_EQ(upper, code);
      continue;
    }
    EXPECT_TRUE(lower == code || upper == code) << "a letter is either case";
    if (lower != code) {
      EXPECT_EQ(VnToUpper(lower), code);
    }
    if (upper != code) {
      EXPECT_EQ(VnToLower(upper), code);
    }
  }
}

TEST(CompareChar, EveryPairIsStrictAndAntisymmetric) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const int r = VnCompareChar(a, b);
      if (a == b) {
        ASSERT_EQ(r, 0) << a;
        continue;
      }
      ASSERT_TRUE(r == -1 || r == 1) << a << " " << b;
      ASSERT_EQ(VnCompareChar(b, a), -r) << a << " " << b;
      ASSERT_EQ(VnCompareChar(static_cast<signed char>(a), static_cast<signed char>(b) | 0x300), r);
    }
}

TEST(CompareChar, NulSortsFirst) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(VnCompareChar(0, code), -1) << code;
    EXPECT_EQ(VnCompareChar(code, 0), 1) << code;
  }
}

TEST(CompareChar, OrderChains) {
  const std::vector<std::vector<int>> chains = {
      {'A', 0xC1, 0x87, 'B'},
      {'D', 0xD0, 'E'},
      {0xC5, 0x02, 0x05, 0x83, 0xC2},
      {'Z', 0x5B, 'a'},
      {0xDC, 'z', 0x7B, 0x7F},
      {0xE0, 0xE5},
      {0xC0, 'a'},
      {0x00, 0x01, 0x1F, ' ', '0', '9', '@', 'A'},
      {'A', 0xC1, 0xC0, 0xC4, 0xC3, 0x80, 0xC5, 0x81, 0x82, 0x02, 0x05, 0x83,
       0xC2, 0x84, 0x85, 0x86, 0x06, 0x87, 'B'},
      {'y', 0xFD, 0xCF, 0xD6, 0xDB, 0xDC, 'z'},
      {'d', 0xF0, 'e'},
      {'o', 0xF4, 0xBD, 'p'},
      {'u', 0xDF, 'v'},
  };
  for (const auto& chain : chains)
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      SCOPED_TRACE(testing::Message() << std::hex << "0x" << chain[i] << " < 0x" << chain[i + 1]);
      EXPECT_EQ(VnCompareChar(chain[i], chain[i + 1]), -1);
      EXPECT_EQ(VnCompareChar(static_cast<signed char>(chain[i + 1]), chain[i]), 1);
    }
}

#if TALVEK_HAVE_ICU
// The whole order of the 256 codes, against a key built from what ICU says
// each code is: a non-letter by its code, a letter by its base letter (in
// its own case, so capitals come before small letters), then its modifier,
// then its tone.
TEST(CompareChar, WholeOrderAgreesWithIcu) {
  if (!support::IconvHasViscii()) GTEST_SKIP() << "iconv has no VISCII";
  std::vector<std::tuple<int, int, int>> key(256);
  for (int code = 0; code < 256; ++code) {
    const Letter l = Analyse(code);
    ASSERT_GE(l.base, 0) << code;
    key[static_cast<std::size_t>(code)] =
        l.isLetter ? std::tuple{l.base, l.modifier, l.tone} : std::tuple{code, 0, 0};
  }
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const auto& ka = key[static_cast<std::size_t>(a)];
      const auto& kb = key[static_cast<std::size_t>(b)];
      const int expected = ka < kb ? -1 : (kb < ka ? 1 : 0);
      ASSERT_EQ(Sign(VnCompareChar(a, b)), expected) << std::hex << "0x" << a << " 0x" << b;
    }
}
#endif  // TALVEK_HAVE_ICU
