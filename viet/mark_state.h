// Whether the mark-key table still holds its initial keys, internal to the
// library.  While it does (always, in the sort), a letter's base letter is
// its row's first cell in the letter grid, and the comparison and the sort
// key may rely on that instead of asking VnBaseLetter.
#ifndef VIET_MARK_STATE_H
#define VIET_MARK_STATE_H

namespace viet_marks {

// True until VnSetMarkKey leaves a key different from its initial value.
extern bool KeysAreInitial;

}  // namespace viet_marks

#endif  // VIET_MARK_STATE_H
