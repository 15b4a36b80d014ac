#include "viet/unicode.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "viet/internal/grid.h"
#include "viet/internal/unicode.h"
#include "viet/letters.h"

namespace {

// Where Unicode keeps the Vietnamese capitals, by base letter, modifier and
// tone (0 none, 1 acute, 2 grave, 3 hook above, 4 tilde, 5 dot below, as
// VnLetterParts numbers them).  Each small letter follows its capital: 0x20
// places on in Latin-1, one place on everywhere else.
struct Placed {
  char32_t capital;
  char base;
  LetterModifier modifier;
  int tone;
};

constexpr Placed Latin[] = {
    {0x00C0, 'A', MOD_NONE, 2},       {0x00C1, 'A', MOD_NONE, 1},
    {0x00C2, 'A', MOD_CIRCUMFLEX, 0}, {0x00C3, 'A', MOD_NONE, 4},
    {0x00C8, 'E', MOD_NONE, 2},       {0x00C9, 'E', MOD_NONE, 1},
    {0x00CA, 'E', MOD_CIRCUMFLEX, 0}, {0x00CC, 'I', MOD_NONE, 2},
    {0x00CD, 'I', MOD_NONE, 1},       {0x00D2, 'O', MOD_NONE, 2},
    {0x00D3, 'O', MOD_NONE, 1},       {0x00D4, 'O', MOD_CIRCUMFLEX, 0},
    {0x00D5, 'O', MOD_NONE, 4},       {0x00D9, 'U', MOD_NONE, 2},
    {0x00DA, 'U', MOD_NONE, 1},       {0x00DD, 'Y', MOD_NONE, 1},
    {0x0102, 'A', MOD_BREVE, 0},      {0x0110, 'D', MOD_STROKE, 0},
    {0x0128, 'I', MOD_NONE, 4},       {0x0168, 'U', MOD_NONE, 4},
    {0x01A0, 'O', MOD_HORN, 0},       {0x01AF, 'U', MOD_HORN, 0},
};

// The other 90 letters fill U+1EA0..U+1EF9 as capital/small pairs, row by
// row in this order; each row lists the tones it holds there, in the order
// of the block (Ạ Ả Ấ Ầ Ẩ Ẫ Ậ Ắ ...).
struct BlockRow {
  char base;
  LetterModifier modifier;
  const char* tones;
};

constexpr char32_t BlockStart = 0x1EA0;
constexpr BlockRow Block[] = {
    {'A', MOD_NONE, "53"},       {'A', MOD_CIRCUMFLEX, "12345"}, {'A', MOD_BREVE, "12345"},
    {'E', MOD_NONE, "534"},      {'E', MOD_CIRCUMFLEX, "12345"}, {'I', MOD_NONE, "35"},
    {'O', MOD_NONE, "53"},       {'O', MOD_CIRCUMFLEX, "12345"}, {'O', MOD_HORN, "12345"},
    {'U', MOD_NONE, "53"},       {'U', MOD_HORN, "12345"},       {'Y', MOD_NONE, "2534"},
};

// The code point of the letter (capital base, modifier, tone), small when
// small is set; 0 when Unicode's layout above has no place for it.
constexpr char32_t PlaceOf(char base, LetterModifier modifier, int tone, bool small) {
  for (const Placed& p : Latin)
    if (p.base == base && p.modifier == modifier && p.tone == tone)
      return p.capital + (small ? (p.capital < 0x100 ? 0x20 : 1) : 0);
  char32_t cp = BlockStart;
  for (const BlockRow& row : Block)
    for (const char* t = row.tones; *t; ++t, cp += 2)
      if (row.base == base && row.modifier == modifier && *t - '0' == tone) return cp + (small ? 1 : 0);
  return 0;
}

constexpr std::array<char32_t, 256> BuildToUnicode() {
  std::array<char32_t, 256> table{};
  for (int code = 0; code < 256; ++code) {
    const LetterParts letter = VnLetterParts(code);
    char32_t cp = static_cast<char32_t>(code);
    // The letters with a mark are those beyond ASCII; a plain vowel is
    // ASCII at its own place.
    if (letter.modifier != MOD_NONE || letter.tone != 0) {
      const bool small = letter.base >= 'a';
      const char capital = static_cast<char>(small ? letter.base - 0x20 : letter.base);
      cp = PlaceOf(capital, letter.modifier, letter.tone, small);
    }
    table[static_cast<std::size_t>(code)] = cp;
  }
  return table;
}

constexpr std::array<char32_t, 256> ToUnicode = BuildToUnicode();

// The VISCII code of each code point that has one, by direct index: the
// letters lie below U+01B1 (Latin-1, Ă, Đ, Ĩ, Ũ, Ơ, Ư) or in U+1EA0..U+1EF9,
// so two small tables (viet/internal/unicode.h) answer every lookup
// without a search.
using viet_unicode::HighEnd;
using viet_unicode::HighStart;
using viet_unicode::LowEnd;
using viet_unicode::Reverse;

constexpr Reverse BuildReverse() {
  Reverse r{};
  for (auto& v : r.low) v = -1;
  for (auto& v : r.high) v = -1;
  for (int code = 0; code < 256; ++code) {
    const char32_t cp = ToUnicode[static_cast<std::size_t>(code)];
    if (cp < LowEnd) r.low[cp] = static_cast<std::int16_t>(code);
    if (cp >= HighStart && cp < HighEnd) r.high[cp - HighStart] = static_cast<std::int16_t>(code);
  }
  return r;
}

constexpr Reverse FromUnicode = BuildReverse();

constexpr int Lookup(char32_t cp) {
  if (cp < LowEnd) return FromUnicode.low[cp];
  if (cp >= HighStart && cp < HighEnd) return FromUnicode.high[cp - HighStart];
  return -1;
}

constexpr bool AllPlaced() {
  for (char32_t cp : ToUnicode)
    if (cp >= LowEnd && (cp < HighStart || cp >= HighEnd)) return false;
  return true;
}

constexpr bool AllDistinct() {
  for (std::size_t a = 0; a < ToUnicode.size(); ++a)
    for (std::size_t b = a + 1; b < ToUnicode.size(); ++b)
      if (ToUnicode[a] == ToUnicode[b]) return false;
  return true;
}

constexpr bool RoundTrips() {
  for (int code = 0; code < 256; ++code)
    if (Lookup(ToUnicode[static_cast<std::size_t>(code)]) != code) return false;
  return true;
}

constexpr int CountAbove(char32_t cp) {
  int n = 0;
  for (char32_t c : ToUnicode) n += c >= cp ? 1 : 0;
  return n;
}

static_assert(AllDistinct(), "two VISCII codes share a code point");
static_assert(AllPlaced(), "a VISCII letter lies outside the two reverse tables");
static_assert(RoundTrips(), "the reverse table does not invert the forward one");
static_assert(CountAbove(0x80) == 134, "every VISCII letter is a code point above ASCII");
static_assert(CountAbove(0x1EA0) == 90, "the Latin Extended Additional block holds 90 of them");
static_assert(ToUnicode[0xA0] == 0x00D5 && ToUnicode[0xD5] == 0x1EA1, "Õ at 0xA0, ạ at 0xD5");
static_assert(ToUnicode[0x02] == 0x1EB2 && ToUnicode[0x1E] == 0x1EF4, "C0 capitals Ẳ and Ỵ");
static_assert(ToUnicode[0xFF] == 0x1EEE && ToUnicode[0xE6] == 0x1EEF, "Ữ and ữ");
static_assert(ToUnicode[0xD0] == 0x0110 && ToUnicode[0xF0] == 0x0111, "Đ and đ");
static_assert(ToUnicode[0xBF] == 0x01AF && ToUnicode[0xDF] == 0x01B0, "Ư and ư");
static_assert(Lookup(0x0002) == -1 && Lookup(0x20AC) == -1, "no VISCII code for U+0002 or €");

// ---------------------------------------------------------------------------
// Combining marks.

// The combining marks Vietnamese letters are made of lie in U+0300..U+0323:
// the five tones in the order of a grid row's cells (acute, grave, hook
// above, tilde, dot below), then breve, circumflex and horn.
constexpr char32_t FirstMark = 0x0300, LastMark = 0x0323;
constexpr int MARK_COUNT = 8;
constexpr char32_t Marks[MARK_COUNT] = {0x0301, 0x0300, 0x0309, 0x0303, 0x0323, 0x0306, 0x0302, 0x031B};
constexpr LetterModifier MarkModifiers[3] = {MOD_BREVE, MOD_CIRCUMFLEX, MOD_HORN};

constexpr int MarkIndex(char32_t cp) {
  for (int m = 0; m < MARK_COUNT; ++m)
    if (Marks[m] == cp) return m;
  return -1;
}

// Join[m][code]: the code of the letter code with mark m on it, 0 where the
// mark does not go on it.  No letter has the code 0, so 0 is free to mean
// that.  A tone goes on a vowel without one; a modifier on an a, e, o or u
// without one, whatever its tone, where the grid has a row for the pair.
struct JoinTable {
  std::uint8_t join[MARK_COUNT][256]{};
  std::int8_t index[LastMark - FirstMark + 1]{};  // MarkIndex of U+0300 + i
};

constexpr JoinTable BuildJoin() {
  using viet_grid::Grid;
  JoinTable t;
  for (const viet_grid::GridRow& row : Grid)
    for (int tone = 0; tone < 6; ++tone) {
      const std::uint8_t code = row.codes[tone];
      if (code == 0 || row.modifier == MOD_STROKE) continue;
      if (tone == 0)
        for (int m = 0; m < 5; ++m) t.join[m][code] = row.codes[m + 1];
      if (row.modifier != MOD_NONE) continue;
      for (int m = 0; m < 3; ++m)
        for (const viet_grid::GridRow& other : Grid)
          if (other.base == row.base && other.modifier == MarkModifiers[m]) t.join[5 + m][code] = other.codes[tone];
    }
  for (char32_t cp = FirstMark; cp <= LastMark; ++cp)
    t.index[cp - FirstMark] = static_cast<std::int8_t>(MarkIndex(cp));
  return t;
}

constexpr JoinTable Join = BuildJoin();

constexpr int CountJoins() {
  int n = 0;
  for (const auto& row : Join.join)
    for (std::uint8_t code : row) n += code != 0;
  return n;
}
// In each case: five tones on each of the twelve toneless vowels (a ă â e
// ê i o ô ơ u ư y), and a modifier on each of the six tones of a (breve,
// circumflex), e (circumflex), o (circumflex, horn) and u (horn).
static_assert(CountJoins() == 2 * (12 * 5 + 6 * (2 + 1 + 2 + 1)), "joins of the grid");
constexpr int Joined(int mark, int code) { return Join.join[mark][code]; }
static_assert(Joined(0, 0x61) == 0xE1 && Joined(5, 0x61) == 0xE5 && Joined(5, 0xE1) == 0xA1,
              "a with acute, a with breve, a-acute with breve");
static_assert(Joined(7, 0x55) == 0xBF && Joined(4, 0x59) == 0x1E, "U with horn, Y with dot below");
static_assert(Joined(0, 0xE1) == 0 && Joined(6, 0xE5) == 0 && Joined(5, 0x69) == 0 && Joined(0, 0x62) == 0 &&
                  Joined(1, 0xF0) == 0,
              "no second tone or modifier, no breve on i, no tone on a consonant");

}  // namespace

constinit const Reverse viet_unicode::FromUnicode = ::FromUnicode;

char32_t VnVisciiToUnicode(int ch) { return ToUnicode[static_cast<unsigned char>(ch)]; }

int VnUnicodeToViscii(char32_t cp) { return viet_unicode::ToViscii(cp); }

int VnJoinMark(int letter, char32_t mark) {
  if (mark < FirstMark || mark > LastMark) return -1;
  const int m = Join.index[mark - FirstMark];
  if (m < 0) return -1;
  const std::uint8_t joined = Join.join[m][static_cast<unsigned char>(letter)];
  return joined != 0 ? joined : -1;
}
