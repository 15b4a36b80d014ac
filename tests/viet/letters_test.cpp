// VnLetterParts against the marks area, which spells the same letters with
// the mark keys, and against ICU, which decomposes the Unicode letter that
// glibc's iconv names for each VISCII code.
#include <gtest/gtest.h>
#if TALVEK_HAVE_ICU
#include <unicode/unorm2.h>
#endif

#include <cstdint>

#include "tests/support/viscii.h"
#include "viet/letters.h"
#include "viet/marks.h"

namespace {

// The tables of a converter are built from the parts at compile time.
static_assert(VnLetterParts(0xA1).base == 'a' && VnLetterParts(0xA1).modifier == MOD_BREVE &&
              VnLetterParts(0xA1).tone == 1);

struct Case {
  int code;
  char base;
  LetterModifier modifier;
  int tone;
};

constexpr Case kCases[] = {
    {0xA0, 'O', MOD_NONE, 4},        // Õ: swapped with ạ at 0xD5 in a faulty table
    {0xD5, 'a', MOD_NONE, 5},        // ạ
    {0x02, 'A', MOD_BREVE, 3},       // Ẳ, a capital among the C0 controls
    {0x1E, 'Y', MOD_NONE, 5},        // Ỵ, the last of them
    {0xFF, 'U', MOD_HORN, 4},        // Ữ, whose small letter ữ lies below it at 0xE6
    {0xE6, 'u', MOD_HORN, 4},        // ữ
    {0xD0, 'D', MOD_STROKE, 0},      // Đ
    {0xF0, 'd', MOD_STROKE, 0},      // đ
    {0xC2, 'A', MOD_CIRCUMFLEX, 0},  // Â: a modifier and no tone
    {0xDC, 'y', MOD_NONE, 5},        // ỵ, the last cell of the grid
    {'a', 'a', MOD_NONE, 0},         // a plain vowel is in the grid too
    {'d', 'd', MOD_NONE, 0},         // a consonant is not, and is its own base
    {'7', '7', MOD_NONE, 0},
    {0x00, 0x00, MOD_NONE, 0},       // NUL matches no empty cell of the grid
    {0x01, 0x01, MOD_NONE, 0},       // a control beside the C0 capitals
};

}  // namespace

TEST(VnLetterParts, NamesTheBaseModifierAndToneOfTelltaleCodes) {
  for (const Case& c : kCases) {
    // Each code as it stands and as a signed char holds it.
    for (int ch : {c.code, static_cast<int>(static_cast<signed char>(c.code))}) {
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code << " passed as " << std::dec << ch);
      const LetterParts p = VnLetterParts(ch);
      EXPECT_EQ(p.base, c.base);
      EXPECT_EQ(p.modifier, c.modifier);
      EXPECT_EQ(p.tone, c.tone);
    }
  }
}

namespace {

// The mark keys that VnDecompose gives a letter of these parts, with the
// initial keys: the modifier (or the stroke) first, then the tone.
void ExpectedKeys(const LetterParts& p, char& mark1, char& mark2) {
  char keys[2] = {'\0', '\0'};
  int n = 0;
  if (p.modifier == MOD_STROKE) keys[n++] = MarkKeys[MARK_KEY_STROKE];
  if (p.modifier != MOD_NONE && p.modifier != MOD_STROKE)
    keys[n++] = MarkKeys[MARK_KEY_MODIFIERS + p.modifier - MOD_BREVE];
  if (p.tone != 0) keys[n++] = MarkKeys[MARK_KEY_TONES + p.tone - 1];
  mark1 = keys[0];
  mark2 = keys[1];
}

}  // namespace

TEST(VnLetterParts, AgreesWithVnDecomposeForEveryCode) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    const LetterParts p = VnLetterParts(code);
    char base = '\0', mark1 = '\0', mark2 = '\0';
    const int count = VnDecompose(code, base, mark1, mark2);
    char want1 = '\0', want2 = '\0';
    ExpectedKeys(p, want1, want2);
    EXPECT_EQ(base, p.base);
    EXPECT_EQ(mark1, want1);
    EXPECT_EQ(mark2, want2);
    EXPECT_EQ(count, 1 + (want1 != '\0') + (want2 != '\0'));
  }
}

TEST(VnLetterParts, GivesMarksToExactlyTheLettersBeyondAscii) {
  int marked = 0;
  for (int code = 0; code < 256; ++code) {
    const LetterParts p = VnLetterParts(code);
    const bool hasMark = p.modifier != MOD_NONE || p.tone != 0;
    marked += hasMark ? 1 : 0;
    const bool c0Capital = code == 0x02 || code == 0x05 || code == 0x06 || code == 0x14 || code == 0x19 || code == 0x1E;
    EXPECT_EQ(hasMark, code >= 0x80 || c0Capital) << "code 0x" << std::hex << code;
    if (!hasMark) {
      EXPECT_EQ(static_cast<unsigned char>(p.base), code) << "code 0x" << std::hex << code;
    }
  }
  EXPECT_EQ(marked, 134);
}

#if TALVEK_HAVE_ICU
namespace {

// The parts of the letter iconv names for code, as ICU decomposes it; the
// code itself as base for a code that is no letter with marks.
LetterParts IcuParts(int code) {
  const std::uint32_t cp = support::IconvVisciiToCodePoint(code);
  if (cp == 0x0110 || cp == 0x0111) return {cp == 0x0110 ? 'D' : 'd', MOD_STROKE, 0};  // no decomposition
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  const UChar src[1] = {static_cast<UChar>(cp)};
  UChar out[8] = {};
  const int len = unorm2_normalize(nfd, src, 1, out, 8, &err);
  if (U_FAILURE(err) || len < 1 || out[0] > 0x7F) return {'?', MOD_NONE, 0};
  LetterParts p{static_cast<char>(out[0]), MOD_NONE, 0};
  for (int i = 1; i < len; ++i) switch (out[i]) {
      case 0x0306: p.modifier = MOD_BREVE; break;
      case 0x0302: p.modifier = MOD_CIRCUMFLEX; break;
      case 0x031B: p.modifier = MOD_HORN; break;
      case 0x0301: p.tone = 1; break;
      case 0x0300: p.tone = 2; break;
      case 0x0309: p.tone = 3; break;
      case 0x0303: p.tone = 4; break;
      case 0x0323: p.tone = 5; break;
      default: p.base = '?';  // a mark no Vietnamese letter has
    }
  return p;
}

}  // namespace

TEST(VnLetterParts, MatchesIcusDecompositionOfEveryCode) {
  if (!support::IconvHasViscii()) GTEST_SKIP() << "iconv has no VISCII";
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    const LetterParts want = IcuParts(code);
    const LetterParts got = VnLetterParts(code);
    EXPECT_EQ(got.base, want.base);
    EXPECT_EQ(got.modifier, want.modifier);
    EXPECT_EQ(got.tone, want.tone);
  }
}
#endif  // TALVEK_HAVE_ICU
