// What the collation tests and their fuzzer ask of a VISCII text's words.
#pragma once

#include <string>

#include "viet/chars.h"

namespace support {

// Returns whether every word of text (a run of letters) holds a vowel.
inline bool EveryWordHasAVowel(const std::string& text) {
  bool inWord = false, vowel = false;
  for (const char c : text) {
    const int cls = VnCharClass(c);
    if (cls < CLASS_VOWEL) {
      if (inWord && !vowel) return false;
      inWord = vowel = false;
      continue;
    }
    inWord = true;
    vowel = vowel || cls == CLASS_VOWEL;
  }
  return !inWord || vowel;
}

}  // namespace support
