// What the marks area gives the rest of the library beside marks.h, internal
// to the library: whether the mark-key table still holds its initial keys,
// and a tone put on a letter whatever the keys are.
//
// While the table holds its initial keys (always, in the sort), a letter's
// base letter is its row's first cell in the letter grid, and the comparison
// and the sort key may rely on that instead of asking VnBaseLetter.
#ifndef VIET_INTERNAL_MARK_STATE_H
#define VIET_INTERNAL_MARK_STATE_H

namespace viet_marks {

// True until VnSetMarkKey leaves a key different from its initial value.
extern bool KeysAreInitial;

// Returns 1 having put tone (1 acute, 2 grave, 3 hook above, 4 tilde, 5 dot
// below: the order of the tone keys and of a grid row's cells) on ch, as
// VnApplyMark does with the initial keys; returns 0 and leaves ch as it was
// when ch takes no tone (a letter that has one, a consonant, a backslash) or
// tone is not 1..5.  For operations on letters, which a replaced key must
// not change: moving a tone is no keystroke.
int ApplyTone(char& ch, int tone);

}  // namespace viet_marks

#endif  // VIET_INTERNAL_MARK_STATE_H
