// Checks that every test of the line comparison makes: both orders of a pair,
// and the properties any pair of texts must have.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace support {

// One pair of texts and what VnCompare must say of it in the order given.
struct CompareCase {
  const char* a;
  const char* b;
  unsigned mode;
  int compound;
  int expected;
  const char* why = "";  // what the pair shows, for the failure message
};

// Returns every string of at most maxLength characters from alphabet, by
// length and, within one length, in the order of alphabet; "" first.
std::vector<std::string> AllStrings(std::size_t maxLength, const std::string& alphabet);

// Returns s lower-cased the way the comparison folds it.
std::string Folded(const std::string& s);

// Returns nothing; expects VnCompare(a, b) to give expected and
// VnCompare(b, a) its opposite, with gDepth at depth after each call.
void ExpectBothOrders(const char* a, const char* b, unsigned mode, int compound, int expected, int depth = 0);

// Returns nothing; for every pair, every mode and both compound flags,
// asserts a result of -1, 0 or 1, its opposite for the pair turned round,
// gDepth back at 0, and 0 exactly when the bytes are equal (in mode 1, the
// folded bytes).  Stops at the first failure.
void AssertComparisonProperties(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace support
