// VIQR marks: every VISCII letter as an ASCII base letter plus at most two
// mark keys (a modifier or the stroke of đ first, then a tone), and the
// composition of letters from such keys.
#ifndef VIET_MARKS_H
#define VIET_MARKS_H

// Mark bit i belongs to the key in MarkKeys entry i.
inline constexpr int MARK_ACUTE = 0x01;
inline constexpr int MARK_GRAVE = 0x02;
inline constexpr int MARK_HOOK = 0x04;
inline constexpr int MARK_TILDE = 0x08;
inline constexpr int MARK_DOT = 0x10;
inline constexpr int MARK_BREVE = 0x20;
inline constexpr int MARK_CIRCUMFLEX = 0x40;
inline constexpr int MARK_HORN = 0x80;

// The ten mark keys: 0-4 tones (acute, grave, hook above, tilde, dot below),
// 5-7 modifiers (breve, circumflex, horn), 8 the stroke key, 9 the escape key.
// Initially "'`?~.(^+d\\".  Changed only through VnSetMarkKey.
extern char MarkKeys[10];

// Writes the base letter of ch to base and its mark keys (modifier first) to
// mark1 and mark2, NUL where there is none.  Returns 1 plus the number of
// mark keys written (1..3).
int VnDecompose(int ch, char& base, char& mark1, char& mark2);

// Adds the mark of key to ch.  Returns 1 and replaces ch when the mark
// applies; returns 0 and leaves ch as it was otherwise.
int VnApplyMark(char& ch, int key);

// Returns ch without its tone, and also without its modifier when the low 8
// bits of keep are 0; sign-extended (a code of 0x80 or above is negative).
int VnBaseLetter(int ch, int keep);

// Returns MarkKeys entry index sign-extended, or -1 when index (low 8 bits)
// is above 9.
int VnGetMarkKey(int index);

// Stores key in MarkKeys entry index when index (low 8 bits) is below 10;
// otherwise does nothing.
void VnSetMarkKey(int index, int key);

#endif  // VIET_MARKS_H
