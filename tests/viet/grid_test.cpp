// The letter grid against independent oracles: glibc's iconv says which
// Unicode letter each VISCII code is, and ICU composes the letter a grid cell
// claims (base + modifier + tone).  A swapped cell, such as Õ at 0xA0 against
// ạ at 0xD5, fails here.
#include <gtest/gtest.h>
#if TALVEK_HAVE_ICU
#include <unicode/unorm2.h>
#endif

#include <cstdint>

#include "tests/support/viscii.h"
#include "viet/internal/grid.h"

using viet_grid::Grid;

namespace {

#if TALVEK_HAVE_ICU
// The precomposed letter that a grid cell describes, composed by ICU.
std::uint32_t ComposedCell(int row, int tone) {
  static constexpr UChar kModifier[] = {0, 0x0306, 0x0302, 0x031B, 0};
  static constexpr UChar kTone[] = {0, 0x0301, 0x0300, 0x0309, 0x0303, 0x0323};
  const auto& r = Grid[row];
  if (r.modifier == MOD_STROKE) return r.base == 'D' ? 0x0110 : 0x0111;
  UChar nfd[3] = {static_cast<UChar>(r.base)};
  int n = 1;
  if (kModifier[r.modifier]) nfd[n++] = kModifier[r.modifier];
  if (kTone[tone]) nfd[n++] = kTone[tone];
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  UChar out[4] = {};
  int len = unorm2_normalize(nfc, nfd, n, out, 4, &err);
  if (U_FAILURE(err) || len != 1) return 0;
  return out[0];
}
#endif  // TALVEK_HAVE_ICU

}  // namespace

TEST(Grid, EveryUpperHalfCodeAndC0CapitalAppearsExactlyOnce) {
  int seen[256] = {};
  for (const auto& row : Grid)
    for (std::uint8_t code : row.codes)
      if (code) ++seen[code];
  for (int code = 0x80; code < 0x100; ++code) EXPECT_EQ(seen[code], 1) << std::hex << code;
  for (std::uint8_t c : viet_grid::C0Capitals) EXPECT_EQ(seen[c], 1) << std::hex << int(c);
  int total = 0;
  for (int n : seen) total += n;
  EXPECT_EQ(total, 128 + 6 + 12);  // plus the plain vowels A E I O U Y and a e i o u y
}

TEST(Grid, CapitalRowsPairWithSmallRows) {
  for (int r = 0; r < viet_grid::GridCapitalRows; ++r) {
    const auto& cap = Grid[r];
    const auto& small = Grid[r + viet_grid::GridCapitalRows];
    SCOPED_TRACE(cap.base);
    EXPECT_EQ(cap.base + 0x20, small.base);
    EXPECT_EQ(cap.modifier, small.modifier);
    EXPECT_EQ(cap.group, small.group);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(cap.codes[t] == 0, small.codes[t] == 0);
  }
}

#if TALVEK_HAVE_ICU
TEST(Grid, EveryCellIsTheLetterIconvNamesForItsCode) {
  if (support::IconvVisciiToCodePoint(0xC1) != 0xC1) GTEST_SKIP() << "iconv has no VISCII";
  for (int r = 0; r < viet_grid::GridRowCount; ++r)
    for (int t = 0; t < 6; ++t) {
      std::uint8_t code = Grid[r].codes[t];
      if (!code) continue;
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(code));
      EXPECT_EQ(support::IconvVisciiToCodePoint(code), ComposedCell(r, t));
    }
}
#endif  // TALVEK_HAVE_ICU
