// The comparison of key texts that are compared many times over, as a sort
// compares its lines: each text is made ready once, and every comparison of
// two ready texts gives what VnCompare gives for them.
//
// Internal to the library and the sort.
#ifndef VIET_INTERNAL_COMPARE_H
#define VIET_INTERNAL_COMPARE_H

#include <cstddef>

#include "viet/internal/syllable_compare.h"

namespace viet_compare {

// A key text made ready, once, for many comparisons: its length up to its
// first NUL, which lets the scan pass over a long shared beginning eight
// bytes at a time, and the shape of the syllable it begins with, which the
// syllable level needs whenever the first difference lies in that word.
struct PreparedText {
  const char* text;
  std::size_t length;
  SyllableShape shape;  // vowel 0 when the text does not begin with a syllable
};

// Returns text made ready for ComparePrepared; text must outlive it.
PreparedText PrepareText(const char* text);

// Returns VnCompare(a.text, b.text, caseMode, compound) for two texts made
// ready by PrepareText.
int ComparePrepared(const PreparedText& a, const PreparedText& b, unsigned caseMode, int compound);

}  // namespace viet_compare

#endif  // VIET_INTERNAL_COMPARE_H
