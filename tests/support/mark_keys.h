// A fixture for tests of the mark keys: the ten keys are process-wide, so a
// test that replaces one must not leak it into the next.
#pragma once

#include <gtest/gtest.h>

namespace support {

// Saves the ten mark keys before each test and puts them back after it.
class MarkKeysTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  int saved_[10] = {};
};

}  // namespace support
