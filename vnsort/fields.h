// Where the key of a line lies: a field of -k, or talvek's key start of
// --column and --word.
//
// Glossary:
//   field     a stretch of the line between separators: with -t SEP the
//             text between two SEP characters; without -t a run of
//             non-blanks with the blanks before it, so that field 1 of
//             "  ab cd" is "  ab" and field 2 " cd".
//   position  a field number and a character number within it, both from
//             1, as -k's F.C writes them.
//   span      the bytes [begin, end) of the line that a key covers.
//   word      a run of letters (characters.h): what --word counts.
#ifndef VNSORT_FIELDS_H
#define VNSORT_FIELDS_H

#include <cstddef>
#include <string>

#include "vnsort/key_maker.h"

namespace vnsort {

// One -k POS1[,POS2].  A character number of 0 in the end position means
// the end of its field; with no end position the key runs to the end of
// the line.
struct FieldSpec {
  std::size_t startField = 1;
  std::size_t startChar = 1;
  bool skipStartBlanks = false;  // b on POS1 (or -b): blanks before the start character skipped
  bool hasEnd = false;
  std::size_t endField = 0;
  std::size_t endChar = 0;
  bool skipEndBlanks = false;  // b on POS2 (or -b): blanks before the end character skipped
};

// The -t separator: empty for fields split at blanks, otherwise the bytes
// of one character.
using Separator = std::string;

struct Span {
  std::size_t begin;
  std::size_t end;
};

// Returns the span of the key that range gives in line[0..length), empty
// (begin == end) when the end position lies before the start.  Character
// numbers count characters of encoding; a position past the end of the line
// is the end of the line.
Span LocateField(const char* line, std::size_t length, const FieldSpec& range, const Separator& separator,
                 Encoding encoding);

// talvek's key start.  column is the 1-based character column where the
// key starts (1: the line's start); word, when not 0, moves the start to
// the first letter of the word-th word to the right of the column (the word
// the column lies in is word 1, and then the key starts at the column
// itself) or, when negative, of the -word-th word to the left, counted from
// the character just before the column.
struct Anchor {
  std::size_t column = 1;
  long word = 0;
};

// Returns the offset in line[0..length) where the key of anchor starts:
// the column (or the line's end when the line is shorter), the word's
// first letter, or length (an empty key) when that side has fewer words.
std::size_t LocateAnchor(const char* line, std::size_t length, const Anchor& anchor, Encoding encoding);

}  // namespace vnsort

#endif  // VNSORT_FIELDS_H
