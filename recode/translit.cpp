#include "recode/translit.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace recode {
namespace {

// A run of consecutive code points that share one stand-in.  Where a
// stand-in follows glibc's iconv (-t ASCII//TRANSLIT), the row says nothing;
// where it does not, the row says why.
struct Run {
  char32_t first;
  char32_t last;
  std::string_view text;
};

constexpr Run Runs[] = {
    // Quotation marks.  The low ones open a quotation in German or Polish
    // („so“); iconv writes them as commas, which would read as commas, so
    // they become the ASCII quotation marks like their high twins.  The
    // guillemets keep iconv's << and >>, apart from ", which means something
    // of its own in roff and in the shell.
    {0x00AB, 0x00AB, "<<"},    // U+00AB «
    {0x00BB, 0x00BB, ">>"},    // U+00BB »
    {0x2018, 0x201B, "'"},     // U+2018 ‘ ’ ‚ ‛
    {0x201C, 0x201F, "\""},    // U+201C “ ” „ ‟
    {0x2039, 0x2039, "<"},     // U+2039 ‹
    {0x203A, 0x203A, ">"},     // U+203A ›
    // Apostrophes and primes, all written ' or " on a typewriter (5′ 3″);
    // iconv leaves the primes out.
    {0x00B4, 0x00B4, "'"},     // U+00B4 ´ acute accent standing alone
    {0x02BC, 0x02BC, "'"},     // U+02BC ʼ modifier letter apostrophe
    {0x2032, 0x2032, "'"},     // U+2032 ′
    {0x2033, 0x2033, "\""},    // U+2033 ″
    // Hyphens and dashes.  The em dash is two hyphens, so that "a—b" reads
    // as a dash and not as a hyphenated word; the horizontal bar is a dash
    // as long, though iconv writes it as one hyphen.
    {0x2010, 0x2013, "-"},     // U+2010 ‐ hyphen, non-breaking hyphen, figure dash, – en dash
    {0x2014, 0x2015, "--"},    // U+2014 — em dash, ― horizontal bar
    {0x2212, 0x2212, "-"},     // U+2212 − minus sign
    // The ellipsis, and the bullet of a list.
    {0x2022, 0x2022, "o"},     // U+2022 •
    {0x2026, 0x2026, "..."},   // U+2026 …
    // Spaces: each is a space, whatever its width or its breaking (iconv
    // leaves out the figure space, as wide as a digit, but it is one too).
    {0x00A0, 0x00A0, " "},     // U+00A0 no-break space
    {0x2000, 0x200A, " "},     // U+2000 en quad ... hair space
    {0x202F, 0x202F, " "},     // U+202F narrow no-break space
    {0x205F, 0x205F, " "},     // U+205F medium mathematical space
    {0x3000, 0x3000, " "},     // U+3000 ideographic space
    // Characters that show nothing are dropped.  The soft hyphen shows only
    // where a line is broken at it, which plain text never does, so it is
    // dropped too (iconv writes a hyphen, which splits the word), and so
    // are the joiners, at which iconv stops.  U+FEFF
    // here is a zero-width no-break space inside the text; a byte-order mark
    // at the start of the input is not a character of it.
    {0x00AD, 0x00AD, ""},      // U+00AD soft hyphen
    {0x200B, 0x200D, ""},      // U+200B zero width space, non-joiner, joiner
    {0x2060, 0x2060, ""},      // U+2060 word joiner
    {0xFEFF, 0xFEFF, ""},      // U+FEFF zero width no-break space
    // Combining marks, dropped so that a decomposed letter gives what the
    // precomposed one does.  U+0340 and U+0341 are left out: they are the
    // grave and acute tones of Vietnamese under other numbers (Unicode makes
    // them the same as U+0300 and U+0301), and dropping them would take the
    // tone off a Vietnamese letter without a word.
    {0x0300, 0x033F, ""},      // U+0300 combining grave accent ... double overline
    {0x0342, 0x036F, ""},      // U+0342 combining greek perispomeni ... latin small letter x
    // Signs with a customary ASCII spelling.
    {0x00A9, 0x00A9, "(C)"},   // U+00A9 ©
    {0x00AE, 0x00AE, "(R)"},   // U+00AE ®
    {0x00B5, 0x00B5, "u"},     // U+00B5 µ micro sign, as in µs
    {0x00D7, 0x00D7, "x"},     // U+00D7 ×
    {0x20AC, 0x20AC, "EUR"},   // U+20AC €
    {0x2122, 0x2122, "(TM)"},  // U+2122 ™
    {0x2190, 0x2190, "<-"},    // U+2190 ←
    {0x2192, 0x2192, "->"},    // U+2192 →
    {0x2194, 0x2194, "<->"},   // U+2194 ↔
    {0x21D2, 0x21D2, "=>"},    // U+21D2 ⇒
    {0x2264, 0x2264, "<="},    // U+2264 ≤
    {0x2265, 0x2265, ">="},    // U+2265 ≥
    // Letters with a stroke, and ligatures: they have no decomposition into
    // a base letter and marks, so each is spelled as iconv spells it.
    {0x00C6, 0x00C6, "AE"},    // U+00C6 Æ
    {0x00D0, 0x00D0, "D"},     // U+00D0 Ð eth
    {0x00D8, 0x00D8, "O"},     // U+00D8 Ø
    {0x00DE, 0x00DE, "TH"},    // U+00DE Þ
    {0x00DF, 0x00DF, "ss"},    // U+00DF ß
    {0x00E6, 0x00E6, "ae"},    // U+00E6 æ
    {0x00F0, 0x00F0, "d"},     // U+00F0 ð
    {0x00F8, 0x00F8, "o"},     // U+00F8 ø
    {0x00FE, 0x00FE, "th"},    // U+00FE þ
    {0x0126, 0x0126, "H"},     // U+0126 Ħ
    {0x0127, 0x0127, "h"},     // U+0127 ħ
    {0x0131, 0x0131, "i"},     // U+0131 ı dotless i
    {0x0132, 0x0132, "IJ"},    // U+0132 Ĳ
    {0x0133, 0x0133, "ij"},    // U+0133 ĳ
    {0x013F, 0x013F, "L"},     // U+013F Ŀ
    {0x0140, 0x0140, "l"},     // U+0140 ŀ
    {0x0141, 0x0141, "L"},     // U+0141 Ł
    {0x0142, 0x0142, "l"},     // U+0142 ł
    {0x0152, 0x0152, "OE"},    // U+0152 Œ
    {0x0153, 0x0153, "oe"},    // U+0153 œ
    {0x0166, 0x0166, "T"},     // U+0166 Ŧ
    {0x0167, 0x0167, "t"},     // U+0167 ŧ
    {0x017F, 0x017F, "s"},     // U+017F ſ long s
    {0x1E9E, 0x1E9E, "SS"},    // U+1E9E ẞ
};

// The Latin letters that are an ASCII letter with marks (Unicode decomposes
// each into that letter and combining marks), and that VISCII lacks: each
// stands for its base letter, as French ç, Spanish ñ, German ü, pinyin ǘ or
// the ṣ of Sanskrit names do.  One character of bases per code point from
// first on; a '.' is a code that is not such a letter, or one VISCII holds
// (À Á Â Ã, Ă, Ĩ, Ơ, the whole of U+1EA0..U+1EF9).
struct Letters {
  char32_t first;
  std::string_view bases;
};

constexpr char NO_BASE = '.';

constexpr Letters LetterRows[] = {
    {0x00C4, "AA.C...E..II.N....O....UU"},         // U+00C4 Ä, the capitals of Latin-1
    {0x00E4, "aa.c...e..ii.n....o....uu..y"},      // U+00E4 ä, the small letters, to ÿ
    {0x0100, "Aa..AaCcCcCcCcDd..EeEeEeEeEeGgGg"},  // U+0100 Ā, Latin Extended-A
    {0x0120, "GgGgHh....IiIiIiI...JjKk.LlLlLl"},   // U+0120 Ġ
    {0x0143, "NnNnNn...OoOoOo..RrRrRrSsSsSs"},     // U+0143 Ń
    {0x0160, "SsTtTt....UuUuUuUuUuWwYyYZzZzZz"},   // U+0160 Š, to ž
    {0x01CD, "AaIiOoUuUuUuUuUu"},                  // U+01CD Ǎ, pinyin's caron and ü with tones
    {0x01DE, "AaAa"},                              // U+01DE Ǟ
    {0x01E6, "GgKkOoOo"},                          // U+01E6 Ǧ
    {0x01F0, "j"},                                 // U+01F0 ǰ
    {0x01F4, "Gg"},                                // U+01F4 Ǵ
    {0x01F8, "NnAa"},                              // U+01F8 Ǹ
    {0x0200, "AaAaEeEeIiIiOoOoRrRrUuUuSsTt"},      // U+0200 Ȁ, double grave and inverted breve; Romanian Ș Ț
    {0x021E, "Hh"},                                // U+021E Ȟ
    {0x0226, "AaEeOoOoOoOoYy"},                    // U+0226 Ȧ
    {0x1E00, "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFf"},  // U+1E00 Ḁ, Latin Extended Additional
    {0x1E20, "GgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"},  // U+1E20 Ḡ
    {0x1E40, "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRr"},  // U+1E40 Ṁ
    {0x1E60, "SsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"},  // U+1E60 Ṡ
    {0x1E80, "WwWwWwWwWwXxXxYyZzZzZzhtwy"},        // U+1E80 Ẁ, to ẙ
};

// The table that is searched: every code point of both tables above with
// its stand-in, in code point order.
struct Entry {
  char32_t cp;
  std::string_view text;
};

constexpr std::size_t CountEntries() {
  std::size_t n = 0;
  for (const Run& r : Runs) n += r.last - r.first + 1;
  for (const Letters& row : LetterRows)
    for (char base : row.bases) n += base != NO_BASE ? 1 : 0;
  return n;
}

constexpr std::size_t ENTRY_COUNT = CountEntries();

constexpr std::array<Entry, ENTRY_COUNT> BuildTable() {
  std::array<Entry, ENTRY_COUNT> table{};
  std::size_t n = 0;
  for (const Run& r : Runs)
    for (char32_t cp = r.first; cp <= r.last; ++cp) table[n++] = {cp, r.text};
  for (const Letters& row : LetterRows)
    for (std::size_t i = 0; i < row.bases.size(); ++i)
      if (row.bases[i] != NO_BASE) table[n++] = {row.first + static_cast<char32_t>(i), row.bases.substr(i, 1)};
  // std::sort, not an insertion sort: some compilers allow a constant
  // expression only so many steps.
  std::sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.cp < b.cp; });
  return table;
}

constexpr std::array<Entry, ENTRY_COUNT> Table = BuildTable();

constexpr const Entry* Find(char32_t cp) {
  std::size_t lo = 0, hi = Table.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (Table[mid].cp < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < Table.size() && Table[lo].cp == cp ? &Table[lo] : nullptr;
}

// Each code point once: two rows that overlap would leave which stand-in
// wins to the order of the sort.
constexpr bool Unique() {
  for (std::size_t i = 1; i < Table.size(); ++i)
    if (Table[i - 1].cp == Table[i].cp) return false;
  return true;
}

// Printable ASCII only, which VISCII and VIQR both write as it is.
constexpr bool TextsArePrintableAscii() {
  for (const Entry& e : Table) {
    if (e.text.size() > TRANSLIT_MAX_LENGTH) return false;
    for (char c : e.text)
      if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

constexpr bool BasesAreAsciiLetters() {
  for (const Letters& row : LetterRows)
    for (char c : row.bases)
      if (c != NO_BASE && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// VISCII holds ASCII and the Vietnamese letters; the tests check the table
// against the VISCII table itself, here only what needs no other file.
constexpr bool NoneVisciiHolds() {
  for (const Entry& e : Table)
    if (e.cp < 0x80 || (e.cp >= 0x1EA0 && e.cp <= 0x1EF9)) return false;
  return Find(0x00C0) == nullptr && Find(0x0103) == nullptr && Find(0x0169) == nullptr && Find(0x01B0) == nullptr;
}

constexpr bool Is(char32_t cp, std::string_view text) { return Find(cp) != nullptr && Find(cp)->text == text; }

static_assert(Unique(), "a code point has two stand-ins");
static_assert(TextsArePrintableAscii(), "a stand-in is not printable ASCII or too long");
static_assert(BasesAreAsciiLetters(), "a base letter is not an ASCII letter");
static_assert(NoneVisciiHolds(), "the table holds a character VISCII can write");
static_assert(Is(0x201C, "\"") && Is(0x201D, "\"") && Is(0x2026, "...") && Is(0x2014, "--"),
              "the typography that stops most Vietnamese man pages");
static_assert(Is(0x00E7, "c") && Is(0x00FF, "y") && Is(0x0178, "Y") && Is(0x1E63, "s"), "ç ÿ Ÿ ṣ");
static_assert(Is(0x2122, "(TM)") && Is(0x0327, "") && Is(0x0303, ""), "™, combining cedilla and tilde");
static_assert(Find(0x0340) == nullptr && Find(0x0341) == nullptr, "the tone marks under other numbers stop");
static_assert(Find(0x00B0) == nullptr && Find(0x20AB) == nullptr, "° and ₫ have no ASCII spelling");

}  // namespace

std::optional<std::string_view> Transliterate(char32_t cp) {
  const Entry* e = Find(cp);
  if (!e) return std::nullopt;
  return e->text;
}

}  // namespace recode
