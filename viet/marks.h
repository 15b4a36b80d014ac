// VIQR marks: every VISCII letter as an ASCII base letter plus at most two
// mark keys (a modifier or the stroke of đ first, then a tone), and the
// composition of letters from such keys.
//
// VIQR (RFC 1456) writes ắ as "a('" and đ as "dd": the keys follow the base
// letter, modifier before tone.  The keys themselves live in one table of ten
// characters that the caller may replace entry by entry at run time; every
// operation here reads it afresh, so a replaced key shows at the next call.
// The letter tables behind the operations are derived from the VISCII letter
// grid at compile time.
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

// The entries of the mark-key table.  The tone keys come in the order of
// the mark bits (acute, grave, hook above, tilde, dot below), and so do the
// modifier keys (breve, circumflex, horn): mark bit i belongs to entry i.
inline constexpr int MARK_KEY_TONES = 0;      // entries 0-4
inline constexpr int MARK_KEY_MODIFIERS = 5;  // entries 5-7
inline constexpr int MARK_KEY_STROKE = 8;     // the stroke of đ
inline constexpr int MARK_KEY_ESCAPE = 9;     // the next key stands for itself; the entries before it are marks
inline constexpr int MARK_KEY_COUNT = 10;

// The ten mark keys, read-only: 0-4 tones (acute, grave, hook above, tilde,
// dot below), 5-7 modifiers (breve, circumflex, horn), 8 the stroke key,
// 9 the escape key.  Initially "'`?~.(^+d\\", with no terminating NUL.
// Changed only through VnSetMarkKey.
extern const char (&MarkKeys)[MARK_KEY_COUNT];

// Returns 1 plus the number of mark keys of ch (1..3, never less), having
// written its base letter to base and its mark keys (modifier or stroke
// first, then tone) to mark1 and mark2, NUL where there is none; a code that
// is no Vietnamese letter is its own base with count 1.  Only the low 8 bits
// of ch count.
int VnDecompose(int ch, char& base, char& mark1, char& mark2);

// Returns 1 having added the mark of key (matched byte for byte against
// MarkKeys entries 0-8) to ch, or, when ch is the escape key, having replaced
// ch by key itself.  Returns 0 and leaves ch as it was when key is no mark
// key or the mark does not apply to ch: a tone is never replaced, a modifier
// goes only on an a, e, o or u that has none, the stroke only on d and D.
int VnApplyMark(char& ch, int key);

// Returns ch without its tone, and also without its modifier when the low 8
// bits of keep are 0 (the stroke of đ always goes); ch itself when it has no
// marks.  Sign-extended: a code of 0x80 or above comes back negative.
int VnBaseLetter(int ch, int keep);

// Returns MarkKeys entry index sign-extended (a key of 0x80 or above comes
// back negative, 0xFF as -1), or -1 when index (low 8 bits) is above 9.
int VnGetMarkKey(int index);

// Returns nothing.  Stores the low 8 bits of key in MarkKeys entry index
// when index (low 8 bits) is below 10; any other index changes nothing.
void VnSetMarkKey(int index, int key);

#endif  // VIET_MARKS_H
