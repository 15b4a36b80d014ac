// The Vietnamese letters of VISCII by their parts: an ASCII base letter, at
// most one modifier (breve, circumflex, horn, or the stroke of đ) and at
// most one tone.  A converter that places each letter of another character
// set by its parts, as Unicode's precomposed letters are placed, reads them
// here, at compile time if it likes: unlike VnDecompose, which spells the
// marks with the replaceable mark keys, this answers in fixed numbers.
//
// The parts come from the letter grid at the end of this header, the one
// source of every character table of the library: case pairs, collation
// weights, decompositions and compositions are derived from it at compile
// time.  Read the grid through VnLetterParts; its layout is the library's
// own business.
#ifndef VIET_LETTERS_H
#define VIET_LETTERS_H

#include <cstdint>

// Modifiers, in the order in which the letters of one base letter follow
// one another (a, ă, â; o, ô, ơ); the stroke of đ has a row of its own.
enum LetterModifier : std::uint8_t { MOD_NONE, MOD_BREVE, MOD_CIRCUMFLEX, MOD_HORN, MOD_STROKE };

// A letter's parts.  tone: 0 none, 1 acute, 2 grave, 3 hook above, 4 tilde,
// 5 dot below (the order of the tone keys of marks.h).
struct LetterParts {
  char base;  // in the letter's own case
  LetterModifier modifier;
  std::uint8_t tone;
};

// Returns the parts of the VISCII code ch (only the low 8 bits count): the
// base letter, modifier and tone of each of the 134 letters with marks and
// of the twelve plain vowels; every other code is its own base, with
// MOD_NONE and tone 0.  So exactly the 134 letters beyond ASCII have a
// modifier or a tone.  A search of the grid: meant for tables built at
// compile time, not for a loop over text.
constexpr LetterParts VnLetterParts(int ch);

namespace viet_grid {

// Every Vietnamese letter is a base letter, an optional modifier and an
// optional tone.  A row holds one base letter with one modifier; its six
// cells are the codes of that letter with no tone, acute, grave, hook
// above, tilde and dot below.  A capital row and the small row with the
// same base and modifier are case partners cell by cell.  A cell of 0
// means the letter does not exist.
struct GridRow {
  char base;             // ASCII base letter, in the letter's own case
  LetterModifier modifier;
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

}  // namespace viet_grid

constexpr LetterParts VnLetterParts(int ch) {
  const auto code = static_cast<unsigned char>(ch);
  if (code != 0)
    for (const viet_grid::GridRow& row : viet_grid::Grid)
      for (std::uint8_t tone = 0; tone < 6; ++tone)
        if (row.codes[tone] == code) return LetterParts{row.base, row.modifier, tone};
  return LetterParts{static_cast<char>(code), MOD_NONE, 0};
}

#endif  // VIET_LETTERS_H
