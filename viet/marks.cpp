#include "viet/marks.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "viet/internal/grid.h"
#include "viet/internal/mark_state.h"

namespace {

using viet_grid::Grid;
using viet_grid::GridRowCount;

using KeyArray = char[MARK_KEY_COUNT];

constexpr KeyArray InitialKeys = {'\'', '`', '?', '~', '.', '(', '^', '+', 'd', '\\'};

// The live key table.  Everything below takes the table as a parameter, so
// the compile-time proofs run the very same code on InitialKeys.
KeyArray KeyTable = {'\'', '`', '?', '~', '.', '(', '^', '+', 'd', '\\'};

// ---------------------------------------------------------------------------
// Grid helpers.

// The code of the letter with this base, modifier and tone, or 0.
constexpr int GridCode(char base, LetterModifier modifier, int tone) {
  for (const auto& row : Grid)
    if (row.base == base && row.modifier == modifier) return row.codes[tone];
  return 0;
}

constexpr int ModifierBit(LetterModifier m) {
  switch (m) {
    case MOD_BREVE: return MARK_BREVE;
    case MOD_CIRCUMFLEX: return MARK_CIRCUMFLEX;
    case MOD_HORN: return MARK_HORN;
    default: return 0;  // no modifier; the stroke of đ has no mark bit
  }
}

// Tone index 1..5 is mark bit 0..4; tone 0 has no bit.
constexpr int ToneBit(int tone) { return tone == 0 ? 0 : 1 << (tone - 1); }

// The decomposition word of a code: base letter in the low byte, mark bits
// in the high byte.  Đ and đ have word 0: their stroke has no mark bit and
// they are decomposed by rule.  A code outside the grid is its own base.
constexpr std::uint16_t DecomposeWord(int code) {
  if (code == 0xD0 || code == 0xF0) return 0;
  const viet_grid::GridCell cell = viet_grid::FindInGrid(code);
  if (cell.row < 0) return static_cast<std::uint16_t>(code);
  const auto& row = Grid[cell.row];
  const int bits = ModifierBit(row.modifier) | ToneBit(cell.tone);
  return static_cast<std::uint16_t>(static_cast<unsigned char>(row.base) | bits << 8);
}

// ---------------------------------------------------------------------------
// The letter tables.

// The letters that can still take a mark, lower-case half then upper-case
// half in the same order.  Places 0-11 take a tone, 12-31 (a, e, o, u with a
// tone) can still take a modifier, 32 takes the stroke.
constexpr int BASE_HALF = 33;
constexpr int BASE_TONELESS = 12;
constexpr int BASE_D = 32;

constexpr std::uint8_t BaseLetters[2 * BASE_HALF] = {
    0x61, 0xE5, 0xE2, 0x65, 0xEA, 0x69, 0x6F, 0xF4, 0xBD, 0x75, 0xDF, 0x79,  // 0: a ă â e ê i o ô ơ u ư y
    0xE1, 0xE0, 0xE4, 0xE3, 0xD5,                                            // 12: á à ả ã ạ
    0xE9, 0xE8, 0xEB, 0xA8, 0xA9,                                            // 17: é è ẻ ẽ ẹ
    0xF3, 0xF2, 0xF6, 0xF5, 0xF7,                                            // 22: ó ò ỏ õ ọ
    0xFA, 0xF9, 0xFC, 0xFB, 0xF8,                                            // 27: ú ù ủ ũ ụ
    0x64,                                                                    // 32: d
    0x41, 0xC5, 0xC2, 0x45, 0xCA, 0x49, 0x4F, 0xD4, 0xB4, 0x55, 0xBF, 0x59,  // 33: A Ă Â E Ê I O Ô Ơ U Ư Y
    0xC1, 0xC0, 0xC4, 0xC3, 0x80,                                            // 45: Á À Ả Ã Ạ
    0xC9, 0xC8, 0xCB, 0x88, 0x89,                                            // 50: É È Ẻ Ẽ Ẹ
    0xD3, 0xD2, 0x99, 0xA0, 0x9A,                                            // 55: Ó Ò Ỏ Õ Ọ
    0xDA, 0xD9, 0x9C, 0x9D, 0x9E,                                            // 60: Ú Ù Ủ Ũ Ụ
    0x44,                                                                    // 65: D
};

// What BaseLetters position j must hold according to the grid.  Places 0-11
// are the grid's vowel rows of that case in grid order, without tone.
constexpr int ExpectedBaseLetter(int j) {
  const int place = j % BASE_HALF;
  const bool upper = j >= BASE_HALF;
  if (place == BASE_D) return upper ? 'D' : 'd';
  if (place < BASE_TONELESS) {
    int seen = 0;
    for (const auto& row : Grid) {
      const bool rowUpper = row.base >= 'A' && row.base <= 'Z';
      if (rowUpper != upper || row.modifier == MOD_STROKE) continue;
      if (seen++ == place) return row.codes[0];
    }
    return -1;
  }
  const char vowels[] = {'a', 'e', 'o', 'u'};
  const int k = place - BASE_TONELESS;
  const char base = static_cast<char>(vowels[k / 5] - (upper ? 0x20 : 0));
  return GridCode(base, MOD_NONE, k % 5 + 1);
}

constexpr bool BaseLettersMatchGrid() {
  for (int j = 0; j < 2 * BASE_HALF; ++j)
    if (BaseLetters[j] != ExpectedBaseLetter(j)) return false;
  return true;
}
static_assert(BaseLettersMatchGrid(), "BaseLetters disagrees with the letter grid");

// Row i: the tone of key i added to each toneless vowel, columns 0-11 the
// small letters and 12-23 the capitals in BaseLetters order.
using ToneRows = std::array<std::array<std::uint8_t, 2 * BASE_TONELESS>, 5>;

constexpr ToneRows MakeToneTable() {
  ToneRows table{};
  for (std::size_t tone = 0; tone < 5; ++tone)
    for (std::size_t col = 0; col < 2 * BASE_TONELESS; ++col) {
      const std::size_t j = col < BASE_TONELESS ? col : BASE_HALF + col - BASE_TONELESS;
      const viet_grid::GridCell cell = viet_grid::FindInGrid(BaseLetters[j]);
      table[tone][col] = Grid[cell.row].codes[tone + 1];
    }
  return table;
}
constexpr ToneRows ToneTable = MakeToneTable();

// Row m: breve, circumflex or horn added to BaseLetters position j with its
// tone kept, or 0 where the modifier does not apply.  A letter that has a
// modifier takes no second one; i, y and d take none.
using ModifierRows = std::array<std::array<std::uint8_t, 2 * BASE_HALF>, 3>;

constexpr ModifierRows MakeModifierTable() {
  ModifierRows table{};
  constexpr LetterModifier kModifiers[3] = {MOD_BREVE, MOD_CIRCUMFLEX, MOD_HORN};
  for (std::size_t m = 0; m < 3; ++m)
    for (std::size_t j = 0; j < 2 * BASE_HALF; ++j) {
      const viet_grid::GridCell cell = viet_grid::FindInGrid(BaseLetters[j]);
      if (cell.row < 0 || Grid[cell.row].modifier != MOD_NONE) continue;
      table[m][j] = static_cast<std::uint8_t>(GridCode(Grid[cell.row].base, kModifiers[m], cell.tone));
    }
  return table;
}
constexpr ModifierRows ModifierTable = MakeModifierTable();

// Entry n decomposes code 0x80 + n.
constexpr std::array<std::uint16_t, 128> MakeDecomposeTable() {
  std::array<std::uint16_t, 128> table{};
  for (std::size_t n = 0; n < 128; ++n) table[n] = DecomposeWord(static_cast<int>(0x80 + n));
  return table;
}
constexpr std::array<std::uint16_t, 128> DecomposeTable = MakeDecomposeTable();

// The six capitals among the C0 controls have no table entry; their words,
// in the order of viet_grid::C0Capitals.
constexpr std::array<std::uint16_t, 6> MakeC0Words() {
  std::array<std::uint16_t, 6> words{};
  for (std::size_t i = 0; i < 6; ++i) words[i] = DecomposeWord(viet_grid::C0Capitals[i]);
  return words;
}
constexpr std::array<std::uint16_t, 6> C0Words = MakeC0Words();

// ---------------------------------------------------------------------------
// The operations, over a given key table.

// The first entry 0-8 holding key, or -1.
constexpr int FindKey(const KeyArray& keys, unsigned char key) {
  for (int i = 0; i < MARK_KEY_ESCAPE; ++i)
    if (static_cast<unsigned char>(keys[i]) == key) return i;
  return -1;
}

constexpr int FindBaseLetter(unsigned char ch) {
  for (int j = 0; j < 2 * BASE_HALF; ++j)
    if (BaseLetters[j] == ch) return j;
  return -1;
}

constexpr int Decompose(const KeyArray& keys, unsigned char ch, char& base, char& mark1,
                        char& mark2) {
  mark1 = '\0';
  mark2 = '\0';
  int count = 1;
  unsigned word = ch;
  if (ch == 0xD0 || ch == 0xF0) {
    word = ch - 0x8Cu;  // 'D' or 'd'
    mark1 = keys[MARK_KEY_STROKE];
    count = 2;
  } else if (ch >= 0x80) {
    word = DecomposeTable[ch - 0x80];
  } else {
    for (std::size_t i = 0; i < 6; ++i)
      if (viet_grid::C0Capitals[i] == ch) word = C0Words[i];
  }
  base = static_cast<char>(word & 0xFF);
  // From the horn down to the acute, so that a modifier comes out before a
  // tone, the order in which VIQR writes them.
  for (int bit = 7; bit >= 0; --bit) {
    if ((word >> 8 & 1u << bit) == 0) continue;
    ++count;
    (count == 2 ? mark1 : mark2) = keys[bit];
  }
  return count;
}

constexpr int ApplyMark(const KeyArray& keys, char& ch, int key) {
  const auto k = static_cast<unsigned char>(key);
  const int i = FindKey(keys, k);
  if (i < 0) return 0;
  // "\?" stands for a plain question mark: the escape character is
  // replaced by the key that follows it.
  if (ch == keys[MARK_KEY_ESCAPE]) {
    ch = static_cast<char>(k);
    return 1;
  }
  const auto c = static_cast<unsigned char>(ch);
  const int j = FindBaseLetter(c);
  if (j < 0) return 0;
  const auto row = static_cast<std::size_t>(i);
  const auto col = static_cast<std::size_t>(j);
  const std::size_t place = col % BASE_HALF;
  int made = 0;
  if (i < MARK_KEY_MODIFIERS) {
    if (place < BASE_TONELESS) made = ToneTable[row][col / BASE_HALF * BASE_TONELESS + place];
  } else if (i < MARK_KEY_STROKE) {
    made = ModifierTable[row - MARK_KEY_MODIFIERS][col];
  } else if (place == BASE_D) {
    made = c + 0x8C;  // d to đ, D to Đ
  }
  if (made == 0) return 0;
  ch = static_cast<char>(made);
  return 1;
}

constexpr char BaseLetter(const KeyArray& keys, unsigned char ch, bool keep) {
  char base = '\0', mark1 = '\0', mark2 = '\0';
  Decompose(keys, ch, base, mark1, mark2);
  if (!keep || mark1 == '\0') return base;
  // Only a modifier goes back on; the stroke of đ is no modifier.
  for (int i = MARK_KEY_MODIFIERS; i < MARK_KEY_STROKE; ++i)
    if (mark1 == keys[i]) {
      ApplyMark(keys, base, mark1);
      break;
    }
  return base;
}

// VnBaseLetter runs twice for every comparison that reaches the syllable
// level.  While the key table still holds the initial keys (always, in the
// sort), its answers come from these tables, made by the very same code on
// InitialKeys; after VnSetMarkKey has changed a key they come from the live
// table again.
struct BaseLetterTables {
  char drop[256];  // keep 0
  char keep[256];  // keep nonzero
};

constexpr BaseLetterTables MakeBaseLetterTables() {
  BaseLetterTables t{};
  for (int ch = 0; ch < 256; ++ch) {
    t.drop[ch] = BaseLetter(InitialKeys, static_cast<unsigned char>(ch), false);
    t.keep[ch] = BaseLetter(InitialKeys, static_cast<unsigned char>(ch), true);
  }
  return t;
}
constexpr BaseLetterTables InitialBaseLetters = MakeBaseLetterTables();

// A tone by its number, through the initial keys.  The escape rule of
// ApplyMark is no composition: a backslash takes no tone.
constexpr int ApplyToneByNumber(char& ch, int tone) {
  if (tone < 1 || tone > 5 || ch == InitialKeys[MARK_KEY_ESCAPE]) return 0;
  return ApplyMark(InitialKeys, ch, InitialKeys[MARK_KEY_TONES + tone - 1]);
}

// ---------------------------------------------------------------------------
// Compile-time proofs, on the initial keys.

constexpr int CountModifierEntries() {
  int n = 0;
  for (const auto& row : ModifierTable)
    for (std::uint8_t code : row) n += code != 0;
  return n;
}
static_assert(CountModifierEntries() == 72, "a, e, o, u with their tones, both cases");

// A few entries written out by hand, independent of the derivation.
static_assert(DecomposeTable[0xA1 - 0x80] == 0x2161, "ắ is a + breve + acute");
static_assert(DecomposeTable[0xD5 - 0x80] == 0x1061, "ạ is a + dot below");
static_assert(DecomposeTable[0xA0 - 0x80] == 0x084F, "Õ is O + tilde");
static_assert(DecomposeTable[0xFF - 0x80] == 0x8855, "Ữ is U + horn + tilde");
static_assert(DecomposeTable[0xD0 - 0x80] == 0 && DecomposeTable[0xF0 - 0x80] == 0);
static_assert(C0Words[0] == 0x2441 && C0Words[1] == 0x2841 && C0Words[2] == 0x4841 &&
              C0Words[3] == 0x0459 && C0Words[4] == 0x0859 && C0Words[5] == 0x1059);
static_assert(ToneTable[0][1] == 0xA1 && ToneTable[4][23] == 0x1E && ToneTable[3][10] == 0xE6);
static_assert(ModifierTable[0][47] == 0x02 && ModifierTable[2][26] == 0xFE &&
              ModifierTable[1][3] == 0xEA && ModifierTable[0][3] == 0);

// No word has more than one modifier bit or more than one tone bit.
constexpr bool WordsWellFormed() {
  for (std::uint16_t w : DecomposeTable) {
    const int mods = w >> 8 & 0xE0, tones = w >> 8 & 0x1F;
    if ((mods & (mods - 1)) != 0 || (tones & (tones - 1)) != 0) return false;
  }
  return true;
}
static_assert(WordsWellFormed());

// Decomposing a code and applying its keys to the base letter gives the code
// back, whether the modifier (or stroke) goes on first or the tone.
constexpr bool Recomposes(int code) {
  char base = '\0', mark1 = '\0', mark2 = '\0';
  const int count = Decompose(InitialKeys, static_cast<unsigned char>(code), base, mark1, mark2);
  if (count < 2 || (count == 3) != (mark2 != '\0')) return false;
  char modifierFirst = base, toneFirst = base;
  if (!ApplyMark(InitialKeys, modifierFirst, mark1)) return false;
  if (count == 3) {
    if (!ApplyMark(InitialKeys, modifierFirst, mark2)) return false;
    if (!ApplyMark(InitialKeys, toneFirst, mark2)) return false;
  }
  if (!ApplyMark(InitialKeys, toneFirst, mark1)) return false;
  return static_cast<unsigned char>(modifierFirst) == code &&
         static_cast<unsigned char>(toneFirst) == code;
}

// Every letter of the grid decomposes into its row's base letter, the key of
// its row's modifier (or the stroke key) and the key of its tone; and keeps
// its row's toneless letter as its base letter with the modifier kept.
constexpr bool AgreesWithGrid(int r, int tone) {
  const auto& row = Grid[r];
  const int code = row.codes[tone];
  char base = '\0', mark1 = '\0', mark2 = '\0';
  Decompose(InitialKeys, static_cast<unsigned char>(code), base, mark1, mark2);
  if (base != row.base) return false;
  char want[2] = {'\0', '\0'};
  int n = 0;
  if (row.modifier == MOD_STROKE) want[n++] = InitialKeys[MARK_KEY_STROKE];
  if (row.modifier != MOD_NONE && row.modifier != MOD_STROKE)
    want[n++] = InitialKeys[MARK_KEY_MODIFIERS + row.modifier - MOD_BREVE];
  if (tone != 0) want[n++] = InitialKeys[MARK_KEY_TONES + tone - 1];
  if (mark1 != want[0] || mark2 != want[1]) return false;
  const int kept = row.modifier == MOD_STROKE ? row.base : row.codes[0];
  return static_cast<unsigned char>(BaseLetter(InitialKeys, static_cast<unsigned char>(code), true)) ==
             kept &&
         BaseLetter(InitialKeys, static_cast<unsigned char>(code), false) == row.base;
}

constexpr bool AllLettersRecompose() {
  for (int code = 0x80; code < 0x100; ++code)
    if (!Recomposes(code)) return false;
  for (std::uint8_t code : viet_grid::C0Capitals)
    if (!Recomposes(code)) return false;
  return true;
}
static_assert(AllLettersRecompose(), "a letter does not come back from its mark keys");

constexpr bool AllCellsAgree() {
  for (int r = 0; r < GridRowCount; ++r)
    for (int t = 0; t < 6; ++t)
      if (Grid[r].codes[t] != 0 && !AgreesWithGrid(r, t)) return false;
  return true;
}
static_assert(AllCellsAgree(), "a decomposition disagrees with the letter grid");

// Every ToneTable entry is a letter of the same grid row as its column's
// letter, with that row's tone; every ModifierTable entry is the same base
// letter with the same tone and the row's modifier.
constexpr bool CompositionTablesAgree() {
  for (std::size_t tone = 0; tone < 5; ++tone)
    for (std::size_t col = 0; col < 2 * BASE_TONELESS; ++col) {
      const std::size_t j = col < BASE_TONELESS ? col : BASE_HALF + col - BASE_TONELESS;
      const auto from = viet_grid::FindInGrid(BaseLetters[j]);
      const auto to = viet_grid::FindInGrid(ToneTable[tone][col]);
      if (from.row != to.row || from.tone != 0 || to.tone != static_cast<int>(tone) + 1) return false;
    }
  for (std::size_t m = 0; m < 3; ++m)
    for (std::size_t j = 0; j < 2 * BASE_HALF; ++j) {
      if (ModifierTable[m][j] == 0) continue;
      const auto from = viet_grid::FindInGrid(BaseLetters[j]);
      const auto to = viet_grid::FindInGrid(ModifierTable[m][j]);
      if (to.row < 0 || Grid[to.row].base != Grid[from.row].base || to.tone != from.tone ||
          Grid[to.row].modifier != MOD_BREVE + m)
        return false;
    }
  return true;
}
static_assert(CompositionTablesAgree());

// Tone t on the first cell of a grid row is the row's cell t, for every row
// and both cases; a toned letter, a consonant and tone 0 or 6 take nothing.
constexpr bool TonesByNumberFollowGrid() {
  for (const auto& row : Grid)
    for (int t = 0; t <= 6; ++t) {
      char ch = static_cast<char>(row.codes[0]);
      const int want = t >= 1 && t <= 5 ? row.codes[t] : 0;
      if (ApplyToneByNumber(ch, t) != (want != 0)) return false;
      if (static_cast<unsigned char>(ch) != (want != 0 ? want : row.codes[0])) return false;
      char toned = static_cast<char>(row.codes[1]);
      if (row.codes[1] != 0 && ApplyToneByNumber(toned, t) != 0) return false;
    }
  char backslash = '\\';
  return ApplyToneByNumber(backslash, 1) == 0 && backslash == '\\';
}
static_assert(TonesByNumberFollowGrid());

static_assert(std::size(BaseLetters) == 66 && std::size(DecomposeTable) == 128);
static_assert(ToneTable.size() == 5 && ToneTable[0].size() == 24);
static_assert(ModifierTable.size() == 3 && ModifierTable[0].size() == 66);

}  // namespace

const char (&MarkKeys)[MARK_KEY_COUNT] = KeyTable;

int VnDecompose(int ch, char& base, char& mark1, char& mark2) {
  return Decompose(KeyTable, static_cast<unsigned char>(ch), base, mark1, mark2);
}

int VnApplyMark(char& ch, int key) { return ApplyMark(KeyTable, ch, key); }

namespace {

// Kept out of line, so that the table lookup above it stays small enough
// to be inlined into the comparison.
[[gnu::noinline]] char BaseLetterByKeys(unsigned char c, bool kept) { return BaseLetter(KeyTable, c, kept); }

}  // namespace

bool viet_marks::KeysAreInitial = true;
using viet_marks::KeysAreInitial;

int VnBaseLetter(int ch, int keep) {
  const auto c = static_cast<unsigned char>(ch);
  const bool kept = (keep & 0xFF) != 0;
  const char base = KeysAreInitial ? (kept ? InitialBaseLetters.keep[c] : InitialBaseLetters.drop[c])
                                   : BaseLetterByKeys(c, kept);
  return static_cast<signed char>(base);
}

int viet_marks::ApplyTone(char& ch, int tone) { return ApplyToneByNumber(ch, tone); }

int VnGetMarkKey(int index) {
  const auto i = static_cast<unsigned char>(index);
  if (i > MARK_KEY_ESCAPE) return -1;
  return static_cast<signed char>(KeyTable[i]);
}

void VnSetMarkKey(int index, int key) {
  const auto i = static_cast<unsigned char>(index);
  if (i > MARK_KEY_ESCAPE) return;
  KeyTable[i] = static_cast<char>(static_cast<unsigned char>(key));
  KeysAreInitial = true;
  for (int k = 0; k <= MARK_KEY_ESCAPE; ++k)
    if (KeyTable[k] != InitialKeys[k]) KeysAreInitial = false;
}
