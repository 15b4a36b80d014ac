// VnBaseLetter answers from tables made for the initial mark keys; once a key
// is replaced it must follow the live keys, and go back to the initial
// answers when the keys are put back.
#include <gtest/gtest.h>

#include "tests/support/mark_keys.h"
#include "viet/marks.h"

namespace {

// The keys are process-wide: a case that stops half-way must not leave its
// replaced key behind for the next test.
using VnBaseLetterKeys = support::MarkKeysTest;

struct KeyCase {
  const char* why;
  int index;  // the MarkKeys entry replaced
  int key;
  int ch;
  int keep;
  int before;  // with the initial keys
  int after;   // with the replaced key
};

constexpr KeyCase kCases[] = {
    // The breve key made equal to the acute key: putting the modifier back
    // on a finds the acute first, so ắ keeps an acute instead of its breve.
    {"breve key = acute key", 5, '\'', 0xA1, 1, static_cast<signed char>(0xE5),
     static_cast<signed char>(0xE1)},
    // Without keep no key is looked up again: a alone.
    {"breve key = acute key, no keep", 5, '\'', 0xA1, 0, 'a', 'a'},
    // The escape key made 'a': the a of ă counts as an escaped character, so
    // the breve key itself comes back.
    {"escape key = a", 9, 'a', 0xE5, 1, static_cast<signed char>(0xE5), '('},
    // A new circumflex key that clashes with nothing changes no answer.
    {"circumflex key = x", 6, 'x', 0xA4, 1, static_cast<signed char>(0xE2),
     static_cast<signed char>(0xE2)},
};

TEST_F(VnBaseLetterKeys, FollowsReplacedKeysAndComesBack) {
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.why);
    const int saved = VnGetMarkKey(c.index);
    ASSERT_EQ(VnBaseLetter(c.ch, c.keep), c.before);
    VnSetMarkKey(c.index, c.key);
    EXPECT_EQ(VnBaseLetter(c.ch, c.keep), c.after);
    VnSetMarkKey(c.index, saved);
    EXPECT_EQ(VnBaseLetter(c.ch, c.keep), c.before);
  }
}

TEST_F(VnBaseLetterKeys, TwoReplacedKeysNeedBothPutBack) {
  const int breve = VnGetMarkKey(5);
  const int escape = VnGetMarkKey(9);
  VnSetMarkKey(5, '\'');
  VnSetMarkKey(9, 'z');
  VnSetMarkKey(9, escape);  // one key back: the breve key still clashes
  EXPECT_EQ(VnBaseLetter(0xA1, 1), static_cast<signed char>(0xE1));
  VnSetMarkKey(5, breve);
  EXPECT_EQ(VnBaseLetter(0xA1, 1), static_cast<signed char>(0xE5));
}

}  // namespace
