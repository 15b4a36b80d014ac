// The four character operations of chars.h spread into one 256-entry table
// each, for the library's own inner loops: the line comparison, its
// syllable level and the sort keys look a character up here instead of
// calling through chars.h once or twice for every character they examine.
//
// Internal to the library.  The tables are built in chars.cpp from the same
// rules that VnCharClass, VnToLower, VnToUpper and VnCompareChar answer by,
// so a lookup here and a call there give the same value for every code.
#ifndef VIET_INTERNAL_CODES_H
#define VIET_INTERNAL_CODES_H

#include <cstdint>

namespace viet_codes {

struct CodeTables {
  std::uint8_t charClass[256];  // VnCharClass
  std::uint8_t lower[256];      // VnToLower
  std::uint8_t upper[256];      // VnToUpper
  std::uint16_t weight[256];    // the collation weight behind VnCompareChar
  std::uint8_t rank[256];       // the place of the weight among all 256: 0 for NUL, 255 for 0x7F
  std::uint8_t toneless[256];   // a letter of the grid without its tone, its modifier kept; others unchanged
  std::uint8_t tone[256];       // a grid letter's tone, 0 (none) to 5 (dot below); 0 for the rest
};

extern const CodeTables Codes;

// How the sort keys (sortkey.cpp) spell a code, in one entry so that a
// character of a text costs one look-up: its class, its byte in the key,
// the byte of its letter without the tone, and the tone.  There is a table
// for each way of spelling, indexed by the code as stored: with the text
// folded to small letters or not, and in the compound order or not, where
// every code from the lowest letter's rank on is spelt one above its rank
// to leave room for the mark behind a syllable's initial consonants.
struct KeyCode {
  std::uint8_t charClass;  // the class of the code as spelt, or KEY_UNSPELT
  std::uint8_t rank;       // its byte in the key
  std::uint8_t toneless;   // the byte of the letter without its tone; the code's own for the rest
  std::uint8_t tone;       // the tone of a grid letter, 0 for the rest
};
struct KeyCodeTables {
  KeyCode spelling[2][2][256];  // [folded][compound][code]
};

// The class of a code that no key can spell: 0x7F in the compound order,
// whose rank is the last, with no byte above it.  It lies below CLASS_VOWEL
// with the other characters that are no letters.
inline constexpr std::uint8_t KEY_UNSPELT = 3;

extern const KeyCodeTables KeyCodes;

// Returns the class of the code ch, as VnCharClass does.
inline int Class(unsigned char ch) { return Codes.charClass[ch]; }

// Returns the small letter of ch when ch is a capital, otherwise ch.
inline unsigned char Lower(unsigned char ch) { return Codes.lower[ch]; }

// Returns 0, -1 or 1 for the codes a and b, as VnCompareChar does.
inline int CompareCodes(unsigned char a, unsigned char b) {
  if (a == b) return 0;
  return Codes.weight[a] < Codes.weight[b] ? -1 : 1;
}

}  // namespace viet_codes

#endif  // VIET_INTERNAL_CODES_H
