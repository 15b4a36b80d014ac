// VIQR (RFC 1456): Vietnamese in 7-bit ASCII, each letter written as its
// base letter followed by its mark keys, the modifier (or the stroke of đ)
// before the tone: "vie^.t" for việt, "ddu+o+`ng" for đường.  The keys are
// the library's MarkKeys, so a key changed there changes here too.
//
// A mark key that follows a letter always joins it, so a mark key meant as
// itself is written after the escape key: "ca\? de\^" is the plain text
// "ca? de^".  The writer escapes exactly the characters that would otherwise
// join the letter before them, so reading its output gives back its input.
#ifndef RECODE_VIQR_H
#define RECODE_VIQR_H

#include <string>

#include "recode/unit.h"

namespace recode {

// Returns true when a reader holding the VISCII character cur takes the
// ASCII character key as a mark on it (or, when cur is the escape key, as
// the escaped character itself), and sets cur to the result; returns false
// and leaves cur as it was otherwise.  The stroke key counts in either case,
// so that DD and Dd both write Đ and dd writes đ.
bool ViqrAttach(char& cur, int key);

// Returns nothing; joins the characters of one line read as VIQR, given as
// units of one ASCII character each (and units with a problem, which join
// nothing), into letters: each ASCII letter with the mark keys that follow
// it, each escape key with the mark key after it.
void JoinViqr(Units& units);

// Returns nothing; does the same for VIQR as it is typed on a VIQR
// keyboard: a mark key after the plain letters of a syllable lands on the
// letter that Vietnamese spelling puts it on ("hoa`" gives hòa, "nguoi++`"
// gives người); after the escape key it is the key itself.
void TypeViqr(Units& units);

// Writes text as VIQR, remembering across calls what a reader would hold,
// so that each character is escaped when it needs to be.
class ViqrWriter {
 public:
  // Returns true after appending the VIQR form of cp to out; returns false,
  // with out untouched, when VIQR has no form for cp (anything but ASCII and
  // the Vietnamese letters).
  bool Put(char32_t cp, std::string& out);

 private:
  char tail_ = 0;  // what a reader of the output so far holds last
};

}  // namespace recode

#endif  // RECODE_VIQR_H
