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
