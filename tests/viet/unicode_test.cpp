// The VISCII/Unicode tables against iconv and ICU, and the joining of a
// letter with a combining mark against the VIQR composition it stands for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/mark_keys.h"
#include "tests/support/normalize.h"
#include "tests/support/viscii.h"
#include "viet/internal/grid.h"
#include "viet/letters.h"
#include "viet/marks.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

namespace {

using support::Iconv;

// One trial conversion, 0xC1 to U+00C1 (C3 81 in UTF-8), tells whether iconv can act as the
// reference. An iconv that lacks the charset and one that maps this byte to something else both
// give false, so the callers skip their comparison instead of failing on a matter of the platform.
bool HaveIconvViscii() {
  std::string out;
  return Iconv("VISCII", "UTF-8", "\xC1", out) && out == "\xC3\x81";
}

// VnEncodeUtf8 returns the end of what it wrote, so the string is built from a pair of pointers
// and needs no closing NUL. U+0000 therefore comes out as one byte, not as an empty string.
std::string Utf8Of(char32_t cp) {
  char bytes[4];
  return std::string(bytes, VnEncodeUtf8(cp, bytes));
}

std::string Byte(int code) { return std::string(1, static_cast<char>(code)); }

}  // namespace

TEST(VisciiToUnicode, AgreesWithIconvOnAll256Codes) {
  if (!HaveIconvViscii()) GTEST_SKIP() << "iconv has no VISCII";
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    std::string want;
    ASSERT_TRUE(Iconv("VISCII", "UTF-8", Byte(code), want));
    EXPECT_EQ(Utf8Of(VnVisciiToUnicode(code)), want);
    // A signed char holding a high byte arrives as a negative int: 0xE1 becomes -31, which is 225
    // - 256, and must find the same entry.
    EXPECT_EQ(VnVisciiToUnicode(code - 256), VnVisciiToUnicode(code)) << "only the low 8 bits count";
  }
}

#if TALVEK_HAVE_ICU
TEST(VisciiToUnicode, EveryGridCellIsTheLetterIcuComposes) {
  // Indexed by row.modifier, so the order has to follow the MOD_ values: none, breve, circumflex,
  // horn. The tones below are likewise in the order of the grid's columns.
  static constexpr const char* kModifier[] = {"", "\xCC\x86", "\xCC\x82", "\xCC\x9B", ""};
  static constexpr const char* kTone[] = {"", "\xCC\x81", "\xCC\x80", "\xCC\x89", "\xCC\x83", "\xCC\xA3"};
  for (const auto& row : viet_grid::Grid)
    for (int t = 0; t < 6; ++t) {
      // A zero code marks a cell without a letter. The stroke letters are left out because Unicode
      // gives them no decomposition to compose from; they are checked by hand after the loop.
      if (!row.codes[t] || row.modifier == MOD_STROKE) continue;
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(row.codes[t]));
      // The modifier must come before the tone: a, breve, acute composes to one letter, while a,
      // acute, breve stops at á with a loose breve.
      const std::string nfd = std::string(1, row.base) + kModifier[row.modifier] + kTone[t];
      EXPECT_EQ(Utf8Of(VnVisciiToUnicode(row.codes[t])), support::Normalize(nfd, true));
    }
  EXPECT_EQ(VnVisciiToUnicode(0xD0), U'\u0110');
  EXPECT_EQ(VnVisciiToUnicode(0xF0), U'\u0111');
}
#endif  // TALVEK_HAVE_ICU

TEST(UnicodeToViscii, InvertsTheTableAndRefusesWhatVisciiLacks) {
  // The way back can succeed for all 256 codes only if no two of them share a code point.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(VnUnicodeToViscii(VnVisciiToUnicode(code)), code);
  struct Case {
    char32_t cp;
    const char* why;
  };
  constexpr Case kMissing[] = {
      {0x0002, "its place holds the capital \xE1\xBA\xB2"}, {0x0005, "C0 capital"}, {0x0006, "C0 capital"},
      {0x0014, "C0 capital"},  {0x0019, "C0 capital"},  {0x001E, "C0 capital"},  {0x00E4, "a with diaeresis"},
      {0x20AC, "euro sign"},   {0x0301, "a combining mark alone"},             {0x1EA0 - 1, "just below the block"},
      {0x1EFA, "just above the block"},                                         {0x10FFFF, "the last code point"},
  };
  for (const Case& c : kMissing) EXPECT_EQ(VnUnicodeToViscii(c.cp), -1) << c.why;
  if (!HaveIconvViscii()) return;
  std::string out;
  EXPECT_FALSE(Iconv("UTF-8", "VISCII", "\x02", out)) << "iconv agrees that U+0002 has no VISCII code";
}


// The eight marks, each with the key that VIQR types for it (the initial
// mark keys: tones, then breve, circumflex and horn).
struct Mark {
  char32_t cp;
  int keyIndex;
};
// Key 8, the stroke, has no entry, since no combining mark makes đ out of d.
constexpr Mark kMarks[] = {{0x0301, 0}, {0x0300, 1}, {0x0309, 2}, {0x0303, 3},
                           {0x0323, 4}, {0x0306, 5}, {0x0302, 6}, {0x031B, 7}};

TEST(VnJoinMark, IsTheVisciiCompositionOfEveryCodeWithEveryMark) {
  int joined = 0;
  for (const Mark& m : kMarks)
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code << " mark U+" << static_cast<unsigned>(m.cp));
      char ch = static_cast<char>(code);
      // VIQR's escape key turns the key after it into itself; no mark makes
      // a backslash into anything.
      const bool applied = code != VnGetMarkKey(MARK_KEY_ESCAPE) && VnApplyMark(ch, VnGetMarkKey(m.keyIndex));
      // Through unsigned char, because a plain char may be signed and would turn 0xE1 into -31, a
      // value VnJoinMark does not return.
      const int want = applied ? static_cast<unsigned char>(ch) : -1;
      EXPECT_EQ(VnJoinMark(code, m.cp), want);
      EXPECT_EQ(VnJoinMark(code - 256, m.cp), want) << "only the low 8 bits count";
      joined += want >= 0;
    }
  // The count catches both functions refusing everything alike. Tones give 12 x 5 = 60; the
  // modifier places are ă, â, ê, ô, ơ and ư, each under no tone or one of five, 6 x 6 = 36; two
  // cases double the 96.
  EXPECT_EQ(joined, 192);  // 2 x (12 vowels x 5 tones + 6 tones x 6 modifier places)
}

TEST(VnJoinMark, TakesNothingButTheEightMarks) {
  for (char32_t cp = 0; cp < 0x2000; ++cp) {
    bool isMark = false;
    for (const Mark& m : kMarks) isMark = isMark || m.cp == cp;
    if (!isMark) {
      EXPECT_EQ(VnJoinMark('a', cp), -1) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
  }
  // 0x10301 cut to 16 bits would be 0x0301, the acute.
  EXPECT_EQ(VnJoinMark('a', 0x10000 + 0x0301), -1) << "a mark's low bits beyond the plane";
  EXPECT_EQ(VnJoinMark('a', 0x0340), -1) << "the old grave tone mark, which normalization replaces";
}

#if TALVEK_HAVE_ICU
// Joins the marks one at a time in the order of the decomposition: ế goes from e to ê to ế. In ệ
// the dot below sorts before the circumflex, so a modifier must also join a letter that already
// has its tone. A code without a decomposition skips the loop and is just a round trip.
TEST(VnJoinMark, EveryLetterComesFromItsIcuDecomposition) {
  for (int code = 0; code < 256; ++code) {
    const std::string nfd = support::Normalize(Utf8Of(VnVisciiToUnicode(code)), false);
    Utf8Char base = VnDecodeUtf8(nfd.data(), nfd.size());
    int letter = VnUnicodeToViscii(base.value);
    for (std::size_t at = static_cast<std::size_t>(base.length); at < nfd.size();) {
      const Utf8Char mark = VnDecodeUtf8(nfd.data() + at, nfd.size() - at);
      ASSERT_EQ(mark.error, UTF8_OK);
      letter = VnJoinMark(letter, mark.value);
      at += static_cast<std::size_t>(mark.length);
    }
    EXPECT_EQ(letter, code) << "code 0x" << std::hex << code;
  }
}
#endif  // TALVEK_HAVE_ICU

class JoinMarkUnderReplacedKeys : public support::MarkKeysTest {};

// VnJoinMark is given code points, not keys, so changing what is typed for a mark must not change
// what the mark joins to.
TEST_F(JoinMarkUnderReplacedKeys, StaysTheSame) {
  VnSetMarkKey(0, 's');  // acute typed as s, the way Telex types it
  VnSetMarkKey(5, 'w');
  EXPECT_EQ(VnJoinMark('a', 0x0301), 0xE1);
  EXPECT_EQ(VnJoinMark(0xE1, 0x0306), 0xA1);
}
