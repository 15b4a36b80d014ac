// The VISCII letter grid: the single source of truth for the character
// tables of the library (case pairs, collation weights, decompositions and
// compositions are all derived from it at compile time).
//
// Every Vietnamese letter is a base letter, an optional modifier (breve,
// circumflex, horn, or the stroke of đ) and an optional tone.  A row holds
// one base letter with one modifier; its six cells are the codes of that
// letter with no tone, acute, grave, hook above, tilde and dot below.  A
// capital row and the small row with the same base and modifier are case
// partners cell by cell.  A cell of 0 means the letter does not exist.
//
// Internal to the library: other areas reach the tables through chars.h and
// marks.h.
#ifndef VIET_INTERNAL_GRID_H
#define VIET_INTERNAL_GRID_H

#include <cstdint>

namespace viet_grid {

enum Modifier : std::uint8_t { MOD_NONE, MOD_BREVE, MOD_CIRCUMFLEX, MOD_HORN, MOD_STROKE };

struct GridRow {
  char base;             // ASCII base letter, in the letter's own case
  Modifier modifier;
  std::uint8_t group;    // modifier group within the base letter (weight 6 * group + tone)
  std::uint8_t codes[6]; // tone index 0..5
};

inline constexpr GridRow Grid[] = {
    // Capitals.
    {'A', MOD_NONE,       0, {0x41, 0xC1, 0xC0, 0xC4, 0xC3, 0x80}},
    {'A', MOD_BREVE,      1, {0xC5, 0x81, 0x82, 0x02, 0x05, 0x83}},
    {'A', MOD_CIRCUMFLEX, 2, {0xC2, 0x84, 0x85, 0x86, 0x06, 0x87}},
    {'D', MOD_STROKE,     0, {0xD0, 0, 0, 0, 0, 0}},
    {'E', MOD_NONE,       0, {0x45, 0xC9, 0xC8, 0xCB, 0x88, 0x89}},
    {'E', MOD_CIRCUMFLEX, 1, {0xCA, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E}},
    {'I', MOD_NONE,       0, {0x49, 0xCD, 0xCC, 0x9B, 0xCE, 0x98}},
    {'O', MOD_NONE,       0, {0x4F, 0xD3, 0xD2, 0x99, 0xA0, 0x9A}},
    {'O', MOD_CIRCUMFLEX, 1, {0xD4, 0x8F, 0x90, 0x91, 0x92, 0x93}},
    {'O', MOD_HORN,       2, {0xB4, 0x95, 0x96, 0x97, 0xB3, 0x94}},
    {'U', MOD_NONE,       0, {0x55, 0xDA, 0xD9, 0x9C, 0x9D, 0x9E}},
    {'U', MOD_HORN,       1, {0xBF, 0xBA, 0xBB, 0xBC, 0xFF, 0xB9}},
    {'Y', MOD_NONE,       0, {0x59, 0xDD, 0x9F, 0x14, 0x19, 0x1E}},
    // Small letters, in the same order as the capitals.
    {'a', MOD_NONE,       0, {0x61, 0xE1, 0xE0, 0xE4, 0xE3, 0xD5}},
    {'a', MOD_BREVE,      1, {0xE5, 0xA1, 0xA2, 0xC6, 0xC7, 0xA3}},
    {'a', MOD_CIRCUMFLEX, 2, {0xE2, 0xA4, 0xA5, 0xA6, 0xE7, 0xA7}},
    {'d', MOD_STROKE,     0, {0xF0, 0, 0, 0, 0, 0}},
    {'e', MOD_NONE,       0, {0x65, 0xE9, 0xE8, 0xEB, 0xA8, 0xA9}},
    {'e', MOD_CIRCUMFLEX, 1, {0xEA, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE}},
    {'i', MOD_NONE,       0, {0x69, 0xED, 0xEC, 0xEF, 0xEE, 0xB8}},
    {'o', MOD_NONE,       0, {0x6F, 0xF3, 0xF2, 0xF6, 0xF5, 0xF7}},
    {'o', MOD_CIRCUMFLEX, 1, {0xF4, 0xAF, 0xB0, 0xB1, 0xB2, 0xB5}},
    {'o', MOD_HORN,       2, {0xBD, 0xBE, 0xB6, 0xB7, 0xDE, 0xFE}},
    {'u', MOD_NONE,       0, {0x75, 0xFA, 0xF9, 0xFC, 0xFB, 0xF8}},
    {'u', MOD_HORN,       1, {0xDF, 0xD1, 0xD7, 0xD8, 0xE6, 0xF1}},
    {'y', MOD_NONE,       0, {0x79, 0xFD, 0xCF, 0xD6, 0xDB, 0xDC}},
};

inline constexpr int GridRowCount = static_cast<int>(sizeof Grid / sizeof Grid[0]);
inline constexpr int GridCapitalRows = 13;  // rows 0..12 are capitals, 13..25 their partners

// A letter's place in the grid, or row -1 when the code is not in it.
struct GridCell {
  int row;
  int tone;
};

constexpr GridCell FindInGrid(int code) {
  for (int r = 0; r < GridRowCount; ++r)
    for (int t = 0; t < 6; ++t)
      if (Grid[r].codes[t] != 0 && Grid[r].codes[t] == code) return {r, t};
  return {-1, 0};
}

// The variant number of a letter within its base letter: 6 * group + tone,
// except for the stroke of đ, which is variant 1 (đ directly follows d).
constexpr int GridVariant(const GridCell& c) {
  const GridRow& row = Grid[c.row];
  return row.modifier == MOD_STROKE ? 1 : 6 * row.group + c.tone;
}

// The six capitals that VISCII places among the C0 control codes.
inline constexpr std::uint8_t C0Capitals[6] = {0x02, 0x05, 0x06, 0x14, 0x19, 0x1E};

constexpr bool IsC0Capital(int code) {
  for (std::uint8_t c : C0Capitals)
    if (c == code) return true;
  return false;
}

}  // namespace viet_grid

#endif  // VIET_INTERNAL_GRID_H
