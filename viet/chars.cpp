#include "viet/chars.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "viet/internal/codes.h"
#include "viet/internal/grid.h"

namespace {

using viet_grid::C0Capitals;
using viet_grid::Grid;
using viet_grid::GridCapitalRows;
using viet_grid::GridRowCount;

// ---------------------------------------------------------------------------
// The three tables, each built from the letter grid so that a letter moved in
// the grid moves everywhere at once.

// CaseTable[code - 0x80]: v > 0 marks a capital whose small letter is
// 0x80 + v; v <= 0 a small letter whose capital is 0x80 - v.  A small letter
// whose capital is one of the six C0 capitals holds minus that capital's code
// instead (ẳ at 0xC6 holds -2 for Ẳ at 0x02); read by the general rule such
// an entry would point at an unrelated letter, so VnToUpper tests the six
// codes before it applies the rule.
constexpr std::array<std::int8_t, 128> BuildCaseTable() {
  std::array<std::int8_t, 128> table{};
  for (int r = 0; r < GridCapitalRows; ++r)
    for (int t = 0; t < 6; ++t) {
      const int cap = Grid[r].codes[t];
      const int small = Grid[r + GridCapitalRows].codes[t];
      if (cap == 0) continue;
      if (cap >= 0x80) table[static_cast<std::size_t>(cap - 0x80)] = static_cast<std::int8_t>(small - 0x80);
      if (small >= 0x80)
        table[static_cast<std::size_t>(small - 0x80)] =
            static_cast<std::int8_t>(cap >= 0x80 ? 0x80 - cap : -cap);
    }
  return table;
}

// A letter weighs B * 256 + variant: B its ASCII base letter in its own case,
// the variant 6 * modifier group + tone (đ: 1).  So every capital sorts before
// every small letter, and within a base letter the modifier decides before
// the tone (à before ă).
constexpr std::uint16_t GridWeight(int code) {
  const viet_grid::GridCell cell = viet_grid::FindInGrid(code);
  return static_cast<std::uint16_t>(Grid[cell.row].base * 256 + viet_grid::GridVariant(cell));
}

constexpr std::array<std::uint16_t, 128> BuildCollationWeights() {
  std::array<std::uint16_t, 128> table{};
  for (int code = 0x80; code < 0x100; ++code) table[static_cast<std::size_t>(code - 0x80)] = GridWeight(code);
  return table;
}

// The small plain vowels, then the capital ones, then the C0 capitals: the
// order in which VnCharClass searches.
constexpr std::array<std::uint8_t, 18> BuildVowelList() {
  std::array<std::uint8_t, 18> list{};
  std::size_t n = 0;
  for (int half = 1; half >= 0; --half)
    for (int r = half * GridCapitalRows; r < (half + 1) * GridCapitalRows; ++r)
      if (Grid[r].modifier == MOD_NONE && Grid[r].base != 'D' && Grid[r].base != 'd')
        list[n++] = Grid[r].codes[0];
  for (std::uint8_t c : C0Capitals) list[n++] = c;
  return list;
}

// The C0 capitals have no entries in the upper-half tables, so their small
// letters and weights are kept beside them, in the order of C0Capitals.
constexpr std::array<std::uint8_t, 6> BuildC0Small() {
  std::array<std::uint8_t, 6> list{};
  for (std::size_t i = 0; i < 6; ++i) {
    const viet_grid::GridCell cell = viet_grid::FindInGrid(C0Capitals[i]);
    list[i] = Grid[cell.row + GridCapitalRows].codes[cell.tone];
  }
  return list;
}

constexpr std::array<std::uint16_t, 6> BuildC0Weights() {
  std::array<std::uint16_t, 6> list{};
  for (std::size_t i = 0; i < 6; ++i) list[i] = GridWeight(C0Capitals[i]);
  return list;
}

constexpr std::array<std::int8_t, 128> CaseTable = BuildCaseTable();
constexpr std::array<std::uint16_t, 128> CollationWeights = BuildCollationWeights();
constexpr std::array<std::uint8_t, 18> VowelList = BuildVowelList();
constexpr std::array<std::uint8_t, 6> C0Small = BuildC0Small();
constexpr std::array<std::uint16_t, 6> C0Weights = BuildC0Weights();

// ---------------------------------------------------------------------------
// The four operations, rule by rule over the tables above.  ch is already an
// unsigned 8-bit code.

constexpr int CaseEntry(int ch) { return CaseTable[static_cast<std::size_t>(ch - 0x80)]; }

constexpr int RuleClass(int ch) {
  if (ch >= 0x80) return ch == 0xD0 || ch == 0xF0 ? CLASS_CONSONANT : CLASS_VOWEL;
  // The vowel list comes before the control test: the C0 capitals are vowels.
  for (std::uint8_t v : VowelList)
    if (v == ch) return CLASS_VOWEL;
  if (ch < 0x20) return ch == 0 ? CLASS_END : CLASS_CONTROL;
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return CLASS_CONSONANT;
  return CLASS_SEPARATOR;
}

constexpr int RuleLower(int ch) {
  if (ch >= 0x80) {
    const int v = CaseEntry(ch);
    return v > 0 ? 0x80 + v : ch;
  }
  if (ch >= 'A' && ch <= 'Z') return ch + 0x20;
  for (std::size_t i = 0; i < 6; ++i)
    if (C0Capitals[i] == ch) return C0Small[i];
  return ch;
}

constexpr int RuleUpper(int ch) {
  if (ch < 0x80) return ch >= 'a' && ch <= 'z' ? ch - 0x20 : ch;
  const int v = CaseEntry(ch);
  // These six hold minus their C0 capital's code, not an offset.
  for (std::uint8_t small : C0Small)
    if (small == ch) return -v;
  return v > 0 ? ch : 0x80 - v;
}

constexpr std::uint16_t RuleWeight(int ch) {
  if (ch >= 0x80) return CollationWeights[static_cast<std::size_t>(ch - 0x80)];
  for (std::size_t i = 0; i < 6; ++i)
    if (C0Capitals[i] == ch) return C0Weights[i];
  return static_cast<std::uint16_t>(ch * 256);
}

// Every operation runs for every character the sort compares, so the rules
// are also spread into one 256-entry table per operation (internal/codes.h).
constexpr int RuleToneless(int ch) {
  const viet_grid::GridCell cell = viet_grid::FindInGrid(ch);
  return cell.row < 0 ? ch : Grid[cell.row].codes[0];
}

constexpr int RuleTone(int ch) {
  const viet_grid::GridCell cell = viet_grid::FindInGrid(ch);
  return cell.row < 0 ? 0 : cell.tone;
}

constexpr viet_codes::CodeTables BuildCodeTables() {
  viet_codes::CodeTables t{};
  for (int ch = 0; ch < 256; ++ch) {
    t.charClass[ch] = static_cast<std::uint8_t>(RuleClass(ch));
    t.lower[ch] = static_cast<std::uint8_t>(RuleLower(ch));
    t.upper[ch] = static_cast<std::uint8_t>(RuleUpper(ch));
    t.weight[ch] = RuleWeight(ch);
    t.toneless[ch] = static_cast<std::uint8_t>(RuleToneless(ch));
    t.tone[ch] = static_cast<std::uint8_t>(RuleTone(ch));
  }
  // A code's rank is the number of codes that weigh less.
  for (int ch = 0; ch < 256; ++ch) {
    int below = 0;
    for (int other = 0; other < 256; ++other) below += t.weight[other] < t.weight[ch];
    t.rank[ch] = static_cast<std::uint8_t>(below);
  }
  return t;
}

// ---------------------------------------------------------------------------
// Compile-time proofs.

static_assert(std::size(CaseTable) == 128);
static_assert(std::size(CollationWeights) == 128);
static_assert(std::size(VowelList) == 18);
static_assert(GridRowCount == 2 * GridCapitalRows);

constexpr bool WeightsDistinctAndLow() {
  for (int a = 0; a < 256; ++a) {
    if (RuleWeight(a) >= 0x8000) return false;
    for (int b = a + 1; b < 256; ++b)
      if (RuleWeight(a) == RuleWeight(b)) return false;
  }
  return true;
}
static_assert(WeightsDistinctAndLow(), "two codes share a collation weight, or one is 0x8000 or more");

// Each case pair of the grid maps both ways, and neither letter of it moves
// under the mapping towards its own case.
constexpr bool CasePairsRoundTrip() {
  for (int r = 0; r < GridCapitalRows; ++r)
    for (int t = 0; t < 6; ++t) {
      const int cap = Grid[r].codes[t];
      const int small = Grid[r + GridCapitalRows].codes[t];
      if (cap == 0) continue;
      if (RuleLower(cap) != small || RuleUpper(small) != cap) return false;
      if (RuleUpper(cap) != cap || RuleLower(small) != small) return false;
    }
  return true;
}
static_assert(CasePairsRoundTrip(), "a case pair does not map both ways");

constexpr bool CaseMappingsCloseUp() {
  for (int ch = 0; ch < 256; ++ch) {
    const int lower = RuleLower(ch), upper = RuleUpper(ch);
    if (lower < 0 || lower > 255 || upper < 0 || upper > 255) return false;
    if (lower != ch && RuleUpper(lower) != ch) return false;
    if (upper != ch && RuleLower(upper) != ch) return false;
    if (RuleClass(ch) < CLASS_VOWEL && (lower != ch || upper != ch)) return false;
    if (RuleClass(lower) != RuleClass(ch) || RuleClass(upper) != RuleClass(ch)) return false;
  }
  return true;
}
static_assert(CaseMappingsCloseUp(), "a case mapping leaves the letters or does not invert");

constexpr int CountCase(bool capitals) {
  int n = 0;
  for (std::int8_t v : CaseTable) n += capitals ? v > 0 : v <= 0;
  return n;
}
static_assert(CountCase(true) == 61, "CaseTable should hold 61 capitals");
static_assert(CountCase(false) == 67, "CaseTable should hold 67 small letters");

constexpr int CountZeroEntries() {
  int n = 0;
  for (std::int8_t v : CaseTable) n += v == 0;
  return n;
}
static_assert(CountZeroEntries() == 1, "only ạ (partner of Ạ at 0x80) has a zero entry");

static_assert(CaseEntry(0x80) == 85 && CaseEntry(0xD5) == 0);
static_assert(CaseEntry(0x81) == 33 && CaseEntry(0xA1) == -1);
static_assert(CaseEntry(0xD0) == 112 && CaseEntry(0xF0) == -80);
static_assert(CaseEntry(0xFF) == 102 && CaseEntry(0xE6) == -127);
static_assert(CaseEntry(0xC6) == -2 && CaseEntry(0xC7) == -5 && CaseEntry(0xE7) == -6);
static_assert(CaseEntry(0xD6) == -20 && CaseEntry(0xDB) == -25 && CaseEntry(0xDC) == -30);

static_assert(RuleWeight(0x80) == 0x4105 && RuleWeight(0xC5) == 0x4106);
static_assert(RuleWeight(0x02) == 0x4109 && RuleWeight(0xC2) == 0x410C);
static_assert(RuleWeight(0x87) == 0x4111 && RuleWeight(0xD0) == 0x4401);
static_assert(RuleWeight(0xB4) == 0x4F0C && RuleWeight(0xF0) == 0x6401);
static_assert(RuleWeight(0xFE) == 0x6F11 && RuleWeight(0xF1) == 0x750B);
static_assert(RuleWeight(0xDC) == 0x7905);
static_assert(RuleWeight(0x00) == 0 && RuleWeight('A') == 0x4100 && RuleWeight(0x7F) == 0x7F00);
static_assert(C0Weights[0] == 0x4109 && C0Weights[1] == 0x410A && C0Weights[2] == 0x4110);
static_assert(C0Weights[3] == 0x5903 && C0Weights[4] == 0x5904 && C0Weights[5] == 0x5905);
static_assert(C0Small[0] == 0xC6 && C0Small[1] == 0xC7 && C0Small[2] == 0xE7);
static_assert(C0Small[3] == 0xD6 && C0Small[4] == 0xDB && C0Small[5] == 0xDC);

constexpr bool VowelListInOrder() {
  constexpr std::uint8_t expected[18] = {'a', 'e', 'i', 'o', 'u', 'y', 'A', 'E', 'I',
                                         'O', 'U', 'Y', 0x02, 0x05, 0x06, 0x14, 0x19, 0x1E};
  for (std::size_t i = 0; i < 18; ++i)
    if (VowelList[i] != expected[i]) return false;
  return true;
}
static_assert(VowelListInOrder());

constexpr int CountClass(int cls) {
  int n = 0;
  for (int ch = 0; ch < 256; ++ch) n += RuleClass(ch) == cls;
  return n;
}
static_assert(CountClass(CLASS_END) == 1 && CountClass(CLASS_SEPARATOR) == 44);
static_assert(CountClass(CLASS_CONTROL) == 25 && CountClass(CLASS_VOWEL) == 144);
static_assert(CountClass(CLASS_CONSONANT) == 42);

}  // namespace

// Declared extern in internal/codes.h, so the table keeps external linkage.
constexpr viet_codes::CodeTables viet_codes::Codes = BuildCodeTables();

namespace {

constexpr viet_codes::KeyCodeTables BuildKeyCodeTables(const viet_codes::CodeTables& t) {
  viet_codes::KeyCodeTables tables{};
  for (int folded = 0; folded < 2; ++folded)
    for (int compound = 0; compound < 2; ++compound) {
      // In the compound order the lowest letter's rank is the mark's.
      const unsigned mark = t.rank[folded != 0 ? 0x61u : 0x41u];
      auto spell = [&t, mark, compound](unsigned code) {
        const unsigned rank = t.rank[code];
        return static_cast<std::uint8_t>(compound != 0 && rank >= mark ? rank + 1 : rank);
      };
      for (int ch = 0; ch < 256; ++ch) {
        const unsigned code = folded != 0 ? t.lower[ch] : static_cast<unsigned>(ch);
        viet_codes::KeyCode& entry = tables.spelling[folded][compound][ch];
        const bool unspelt = compound != 0 && t.rank[code] == 255;
        entry.charClass = unspelt ? viet_codes::KEY_UNSPELT : t.charClass[code];
        entry.rank = unspelt ? 0 : spell(code);
        entry.toneless = unspelt ? 0 : spell(t.toneless[code]);
        entry.tone = t.tone[code];
      }
    }
  return tables;
}

}  // namespace

constexpr viet_codes::KeyCodeTables viet_codes::KeyCodes = BuildKeyCodeTables(viet_codes::Codes);
static_assert(viet_codes::KEY_UNSPELT > CLASS_CONTROL && viet_codes::KEY_UNSPELT < CLASS_VOWEL,
              "a code no key spells is to read as no letter, apart from the others");

// The ranks keep the order of the weights, so a string of ranks compares
// byte by byte as the plain comparison compares the codes; and a letter
// without its tone weighs what its row's first cell weighs, so its rank
// can stand for the letter's base and modifier.
namespace {
constexpr bool RanksFollowWeights(const viet_codes::CodeTables& t) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b)
      if ((t.weight[a] < t.weight[b]) != (t.rank[a] < t.rank[b])) return false;
    if (t.charClass[a] == CLASS_VOWEL && t.weight[t.toneless[a]] != t.weight[a] - t.tone[a]) return false;
    if (t.charClass[a] != CLASS_VOWEL && (t.toneless[a] != a || t.tone[a] != 0)) return false;
  }
  return t.rank[0] == 0 && t.rank[0x7F] == 255;
}

// No character that is no letter weighs between a vowel and the vowel
// without its tone: the sort keys spell a word without a vowel by its
// letters alone, and then a character after it meets, in another text,
// the toneless first vowel of a longer word where the comparison meets
// the vowel itself.
constexpr bool NoneWeighsAmidTones(const viet_codes::CodeTables& t) {
  for (int c = 0; c < 256; ++c) {
    if (t.charClass[c] >= CLASS_VOWEL) continue;
    for (int v = 0; v < 256; ++v)
      if (t.charClass[v] == CLASS_VOWEL && (t.weight[c] < t.weight[t.toneless[v]]) != (t.weight[c] < t.weight[v]))
        return false;
  }
  return true;
}

}  // namespace
static_assert(RanksFollowWeights(viet_codes::Codes), "ranks out of weight order, or a toneless letter off its row");
static_assert(NoneWeighsAmidTones(viet_codes::Codes), "a character that is no letter amid the tones of a vowel");

using viet_codes::Codes;

int VnCharClass(int ch) { return Codes.charClass[static_cast<unsigned char>(ch)]; }

int VnToLower(int ch) { return Codes.lower[static_cast<unsigned char>(ch)]; }

int VnToUpper(int ch) { return Codes.upper[static_cast<unsigned char>(ch)]; }

int VnCompareChar(int a, int b) {
  const unsigned char ua = static_cast<unsigned char>(a);
  const unsigned char ub = static_cast<unsigned char>(b);
  if (ua == ub) return 0;
  return Codes.weight[ua] < Codes.weight[ub] ? -1 : 1;
}
