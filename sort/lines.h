// The line table: the lines of the pass being sorted, each stored whole in
// a heap block of its own, and where the key text of each begins.
#ifndef SORT_LINES_H
#define SORT_LINES_H

#include <cstddef>
#include <cstring>

// The line table: slot i points at the text of a stored line, a copy of
// one input line without its trailing CR and LF, followed by a NUL.  The
// text may hold NUL bytes of its own; its full length is kept in the same
// heap block, just in front of the text.  A pass stores at most
// LINE_TABLE_SLOTS - 1 lines, so the last slot stays null.  The slots past
// the lines of the pass are never read: they may still point where the
// lines of an earlier pass were.
inline constexpr int LINE_TABLE_SLOTS = 6000;
extern char* LineTable[LINE_TABLE_SLOTS];
inline constexpr std::size_t kLengthSize = sizeof(std::size_t);

// Returns the full length of text, a stored line of the line table.
inline std::size_t StoredLength(const char* text) {
  std::size_t length;
  std::memcpy(&length, text - kLengthSize, kLengthSize);
  return length;
}

// The key text of a stored line: where its key starts and its length up
// to its first NUL.  A key start depends only on the line and the options,
// so it is found once, when the line is read.  The sort makes a key text
// ready for the comparison (viet_compare::PrepareText) when the line has
// to be compared as it is.
struct KeyText {
  const char* text;
  std::size_t length;
};

// Returns the key text of slot line of the pass: the stored line itself
// when keysAreLines, keyTexts[line] otherwise (keyTexts is then not read).
inline KeyText KeyTextOfLine(const KeyText* keyTexts, int line, bool keysAreLines) {
  if (keysAreLines) {
    const char* const text = LineTable[line];
    return KeyText{text, StoredLength(text)};
  }
  return keyTexts[line];
}

#endif  // SORT_LINES_H
