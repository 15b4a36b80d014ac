// VIQR decomposition and composition, and the replaceable mark keys.
#include "viet/marks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "tests/support/mark_keys.h"
#include "viet/internal/grid.h"

using viet_grid::Grid;

namespace {

// The keys go back after every test, so that a test that replaces one
// cannot leak it into the next.
using support::MarkKeysTest;
using VnDecomposeTest = MarkKeysTest;
using VnApplyMarkTest = MarkKeysTest;
using VnBaseLetterTest = MarkKeysTest;
using MarkKeyTableTest = MarkKeysTest;

constexpr char kInitialKeys[] = "'`?~.(^+d\\";

struct DecomposeCase {
  int ch;
  char base, mark1, mark2;
  int count;
};

constexpr DecomposeCase kDecompositions[] = {
    {'A', 'A', 0, 0, 1},
    {0x00, 0, 0, 0, 1},
    {'b', 'b', 0, 0, 1},
    {'\\', '\\', 0, 0, 1},     // the escape key is no letter of its own
    {0x01, 0x01, 0, 0, 1},     // a control code beside the C0 capitals
    {0x02, 'A', '(', '?', 3},  // Ẳ
    {0x05, 'A', '(', '~', 3},  // Ẵ
    {0x06, 'A', '^', '~', 3},  // Ẫ
    {0x14, 'Y', '?', 0, 2},    // Ỷ
    {0x19, 'Y', '~', 0, 2},    // Ỹ
    {0x1E, 'Y', '.', 0, 2},    // Ỵ
    {0xF0, 'd', 'd', 0, 2},    // đ
    {0xD0, 'D', 'd', 0, 2},    // Đ
    {0xA1, 'a', '(', '\'', 3},  // ắ: modifier before tone
    {0xD5, 'a', '.', 0, 2},    // ạ
    {0xE5, 'a', '(', 0, 2},    // ă
    {0xFF, 'U', '+', '~', 3},  // Ữ
    {0xA0, 'O', '~', 0, 2},    // Õ
    {0x80, 'A', '.', 0, 2},    // Ạ
    {0xDC, 'y', '.', 0, 2},    // ỵ
    {0xB6, 'o', '+', '`', 3},  // ờ
};

TEST_F(VnDecomposeTest, SplitsLettersIntoBaseAndKeys) {
  for (const DecomposeCase& c : kDecompositions) {
    // The same code passed as 0..255 and as a negative signed char.
    for (int ch : {c.ch, static_cast<int>(static_cast<signed char>(c.ch))}) {
      SCOPED_TRACE(testing::Message() << "ch " << ch);
      char base = 'x', mark1 = 'x', mark2 = 'x';
      EXPECT_EQ(VnDecompose(ch, base, mark1, mark2), c.count);
      EXPECT_EQ(base, c.base);
      EXPECT_EQ(mark1, c.mark1);
      EXPECT_EQ(mark2, c.mark2);
    }
  }
}

TEST_F(VnDecomposeTest, LeavesEveryOtherLowCodeAsItIs) {
  for (int ch = 0; ch < 0x80; ++ch) {
    if (viet_grid::IsC0Capital(ch)) continue;
    SCOPED_TRACE(ch);
    char base = 'x', mark1 = 'x', mark2 = 'x';
    EXPECT_EQ(VnDecompose(ch, base, mark1, mark2), 1);
    EXPECT_EQ(base, static_cast<char>(ch));
    EXPECT_EQ(mark1, 0);
    EXPECT_EQ(mark2, 0);
  }
}

// Every letter of the grid decomposes into its row's base letter, its row's
// modifier key (or the stroke key) and its column's tone key.
TEST_F(VnDecomposeTest, AgreesWithTheLetterGrid) {
  constexpr char kModifierKey[] = {0, '(', '^', '+', 'd'};
  constexpr char kToneKey[] = {0, '\'', '`', '?', '~', '.'};
  int letters = 0;
  for (const auto& row : Grid)
    for (int t = 0; t < 6; ++t) {
      if (row.codes[t] == 0) continue;
      ++letters;
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(row.codes[t]));
      char base = 0, mark1 = 0, mark2 = 0;
      const int count = VnDecompose(row.codes[t], base, mark1, mark2);
      const char want1 = kModifierKey[row.modifier] ? kModifierKey[row.modifier] : kToneKey[t];
      const char want2 = kModifierKey[row.modifier] ? kToneKey[t] : 0;
      EXPECT_EQ(base, row.base);
      EXPECT_EQ(mark1, want1);
      EXPECT_EQ(mark2, want2);
      EXPECT_EQ(count, 1 + (want1 != 0) + (want2 != 0));
    }
  EXPECT_EQ(letters, 128 + 6 + 12);
}

// The defining property of the tables: decompose a letter, put its keys back
// on the base letter in either order, and the letter returns.
TEST_F(VnApplyMarkTest, RecomposesEveryLetterInEitherOrder) {
  int codes[128 + 6];
  int n = 0;
  for (int code = 0x80; code < 0x100; ++code) codes[n++] = code;
  for (std::uint8_t code : viet_grid::C0Capitals) codes[n++] = code;
  for (int code : codes) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    char base = 0, mark1 = 0, mark2 = 0;
    const int count = VnDecompose(code, base, mark1, mark2);
    ASSERT_GE(count, 2);  // every one of these carries a mark
    char modifierFirst = base;
    EXPECT_EQ(VnApplyMark(modifierFirst, mark1), 1);
    if (count == 3) {
      EXPECT_EQ(VnApplyMark(modifierFirst, mark2), 1);
    }
    EXPECT_EQ(static_cast<unsigned char>(modifierFirst), code);
    char toneFirst = base;
    if (count == 3) {
      EXPECT_EQ(VnApplyMark(toneFirst, mark2), 1);
    }
    EXPECT_EQ(VnApplyMark(toneFirst, mark1), 1);
    EXPECT_EQ(static_cast<unsigned char>(toneFirst), code);
  }
}

struct ApplyCase {
  int ch;
  int key;
  int result;
  int want;  // the character afterwards
  const char* why;
};

constexpr ApplyCase kCompositions[] = {
    {'a', '\'', 1, 0xE1, "a + acute"},
    {'A', '^', 1, 0xC2, "A + circumflex"},
    {0xE1, '(', 1, 0xA1, "a breve goes under an existing tone"},
    {0xC1, '^', 1, 0x84, "Á + circumflex"},
    {'Y', '?', 1, 0x14, "a C0 capital as result"},
    {'d', 'd', 1, 0xF0, "stroke on d"},
    {'D', 'd', 1, 0xD0, "stroke on D"},
    {'o', '+', 1, 0xBD, "o + horn"},
    {'U', '+', 1, 0xBF, "U + horn"},
    {0xF8, '+', 1, 0xF1, "ụ + horn"},
    {0xE5, '~', 1, 0xC7, "ă + tilde"},
    {'a', 0x100 + '\'', 1, 0xE1, "only the low 8 bits of the key count"},
    {0xE1, '`', 0, 0xE1, "a tone is never replaced"},
    {'i', '(', 0, 'i', "i takes no modifier"},
    {'y', '^', 0, 'y', "y takes no modifier"},
    {'e', '+', 0, 'e', "e takes no horn"},
    {'E', '(', 0, 'E', "E takes no breve"},
    {0xE5, '^', 0, 0xE5, "ă takes no second modifier"},
    {0xBD, '+', 0, 0xBD, "ơ takes no second horn"},
    {'b', '\'', 0, 'b', "a consonant takes no tone"},
    {'a', 'd', 0, 'a', "the stroke only goes on d"},
    {0xF0, 'd', 0, 0xF0, "no second stroke"},
    {'a', '\\', 0, 'a', "the escape key is no mark"},
    {'a', 'x', 0, 'a', "not a key at all"},
    {'\\', '?', 1, '?', "escape then a mark key: the key itself"},
    {'\\', 'd', 1, 'd', "escape then the stroke key"},
    {'\\', 'x', 0, '\\', "escape then an ordinary character"},
    {'\\', '\\', 0, '\\', "escape then escape"},
};

TEST_F(VnApplyMarkTest, ComposesWhereTheMarkApplies) {
  for (const ApplyCase& c : kCompositions) {
    SCOPED_TRACE(c.why);
    char ch = static_cast<char>(c.ch);
    EXPECT_EQ(VnApplyMark(ch, c.key), c.result);
    EXPECT_EQ(static_cast<unsigned char>(ch), c.want);
  }
}

TEST_F(VnApplyMarkTest, LetterWithModifierAndToneTakesNoKeyAtAll) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(kInitialKeys[i]);
    char ch = static_cast<char>(0xA1);  // ắ
    EXPECT_EQ(VnApplyMark(ch, kInitialKeys[i]), 0);
    EXPECT_EQ(static_cast<unsigned char>(ch), 0xA1);
  }
}

struct BaseCase {
  int ch;
  int keep;
  int want;
};

constexpr BaseCase kBaseLetters[] = {
    {0xA1, 0, 'a'},                            // ắ without anything
    {0xA1, 1, static_cast<signed char>(0xE5)},  // ắ keeps its breve: ă, negative
    {0xA1, 0x100, 'a'},                        // only the low 8 bits of keep count
    {0x02, 1, static_cast<signed char>(0xC5)},  // Ẳ gives Ă
    {0x02, 0, 'A'},
    {0xF0, 1, 'd'},  // the stroke is no modifier
    {0xD0, 0, 'D'},
    {0xE1, 1, 'a'},                            // á has no modifier to keep
    {0xB7, 1, static_cast<signed char>(0xBD)},  // ở gives ơ
    {0xBF, 0, 'U'},                            // Ư
    {0xE5, 1, static_cast<signed char>(0xE5)},  // ă is its own base with keep
    {'b', 1, 'b'},
    {',', 0, ','},
    {0x00, 1, 0x00},
};

TEST_F(VnBaseLetterTest, DropsToneAndOptionallyModifier) {
  for (const BaseCase& c : kBaseLetters) {
    SCOPED_TRACE(testing::Message() << "ch 0x" << std::hex << c.ch << " keep " << c.keep);
    EXPECT_EQ(VnBaseLetter(c.ch, c.keep), c.want);
    EXPECT_EQ(VnBaseLetter(static_cast<signed char>(c.ch), c.keep), c.want);
  }
}

// With keep the base of every letter is its grid row without tone; without
// keep it is the row's ASCII base letter.
TEST_F(VnBaseLetterTest, AgreesWithTheLetterGrid) {
  for (const auto& row : Grid)
    for (int t = 0; t < 6; ++t) {
      if (row.codes[t] == 0) continue;
      SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(row.codes[t]));
      const int kept = row.modifier == MOD_STROKE ? row.base : row.codes[0];
      EXPECT_EQ(VnBaseLetter(row.codes[t], 1), static_cast<signed char>(kept));
      EXPECT_EQ(VnBaseLetter(row.codes[t], 0), row.base);
    }
}

TEST_F(MarkKeyTableTest, HoldsTheInitialKeys) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VnGetMarkKey(i), kInitialKeys[i]);
    EXPECT_EQ(MarkKeys[i], kInitialKeys[i]);
  }
}

struct GetCase {
  int index;
  int want;
};

constexpr GetCase kGets[] = {
    {0, '\''}, {8, 'd'}, {9, '\\'}, {10, -1}, {255, -1}, {-1, -1},
    {0x100, '\''},  // only the low 8 bits of the index count
    {0x109, '\\'},
};

TEST_F(MarkKeyTableTest, GetAnswersInvalidIndexWithMinusOne) {
  for (const GetCase& c : kGets) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(VnGetMarkKey(c.index), c.want);
  }
}

struct SetCase {
  int index;
  int key;
  int slot;  // the entry that changes, or -1
  int want;  // what that entry then reads back as
};

constexpr SetCase kSets[] = {
    {9, '|', 9, '|'},
    {0, 's', 0, 's'},
    {3, 0xFF, 3, -1},  // reads back as -1, like an invalid index
    {4, 0xE1, 4, -31},  // sign-extended
    {2, 0x100 + '!', 2, '!'},
    {0x105, 'w', 5, 'w'},
    {10, 'x', -1, 0},
    {255, 'x', -1, 0},
};

TEST_F(MarkKeyTableTest, SetChangesOnlyTheEntryNamed) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " key " << c.key);
    for (int i = 0; i < 10; ++i) VnSetMarkKey(i, kInitialKeys[i]);
    VnSetMarkKey(c.index, c.key);
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(VnGetMarkKey(i), i == c.slot ? c.want : kInitialKeys[i]);
    }
  }
}

// Keys are matched byte for byte: once the stroke key is the capital D, a
// small d is no stroke key any more.
TEST_F(MarkKeyTableTest, ChangedStrokeKeyIsSeenByEveryOperation) {
  VnSetMarkKey(8, 'D');
  char base = 0, mark1 = 0, mark2 = 0;
  EXPECT_EQ(VnDecompose(0xF0, base, mark1, mark2), 2);
  EXPECT_EQ(base, 'd');
  EXPECT_EQ(mark1, 'D');
  EXPECT_EQ(VnDecompose(0xD0, base, mark1, mark2), 2);
  EXPECT_EQ(base, 'D');
  EXPECT_EQ(mark1, 'D');

  char ch = 'd';
  EXPECT_EQ(VnApplyMark(ch, 'D'), 1);
  EXPECT_EQ(static_cast<unsigned char>(ch), 0xF0);
  ch = 'd';
  EXPECT_EQ(VnApplyMark(ch, 'd'), 0);
  EXPECT_EQ(ch, 'd');

  EXPECT_EQ(VnBaseLetter(0xF0, 1), 'd');
  EXPECT_EQ(VnBaseLetter(0xD0, 0), 'D');
}

TEST_F(MarkKeyTableTest, ChangedToneAndModifierKeysAreSeenByEveryOperation) {
  VnSetMarkKey(0, 's');  // acute
  VnSetMarkKey(5, 'w');  // breve
  char base = 0, mark1 = 0, mark2 = 0;
  EXPECT_EQ(VnDecompose(0xA1, base, mark1, mark2), 3);  // ắ
  EXPECT_EQ(mark1, 'w');
  EXPECT_EQ(mark2, 's');

  char ch = 'a';
  EXPECT_EQ(VnApplyMark(ch, '\''), 0);
  EXPECT_EQ(VnApplyMark(ch, '('), 0);
  EXPECT_EQ(ch, 'a');
  EXPECT_EQ(VnApplyMark(ch, 'w'), 1);
  EXPECT_EQ(VnApplyMark(ch, 's'), 1);
  EXPECT_EQ(static_cast<unsigned char>(ch), 0xA1);

  EXPECT_EQ(VnBaseLetter(0xA1, 1), static_cast<signed char>(0xE5));  // still ă
}

TEST_F(MarkKeyTableTest, ChangedEscapeKeyIsSeenByApplyMark) {
  VnSetMarkKey(9, '|');
  char ch = '|';
  EXPECT_EQ(VnApplyMark(ch, '?'), 1);
  EXPECT_EQ(ch, '?');
  ch = '\\';
  EXPECT_EQ(VnApplyMark(ch, '?'), 0);
  EXPECT_EQ(ch, '\\');
}

// The first matching entry wins when a key is given twice.
TEST_F(MarkKeyTableTest, DuplicateKeyMeansItsFirstEntry) {
  VnSetMarkKey(6, '\'');  // circumflex now shares the acute's key
  char ch = 'a';
  EXPECT_EQ(VnApplyMark(ch, '\''), 1);
  EXPECT_EQ(static_cast<unsigned char>(ch), 0xE1);  // acute, entry 0
}

}  // namespace
