/*
 * Reads keys 0 to 9 and later writes those same values back, not defaults.
 */
#include "tests/support/mark_keys.h"

#include "viet/marks.h"

namespace support {

void MarkKeysTest::SetUp() {
  for (int i = 0; i < 10; ++i) saved_[i] = VnGetMarkKey(i);
}

void MarkKeysTest::TearDown() {
  for (int i = 0; i < 10; ++i) VnSetMarkKey(i, saved_[i]);
}

}  // namespace support
