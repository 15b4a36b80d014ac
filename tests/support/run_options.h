// A fixture for tests that drive SortRun or KeyStart in their own process:
// the option globals are process-wide, so a test that changes one must not
// leak it into the next.  Only programs that link talvek_core include this,
// so it stays in the header and the support library does not need the
// command's code.
#pragma once

#include <gtest/gtest.h>

#include "sort/options.h"
#include "sort/run.h"

namespace support {

// Returns nothing; sets the option globals to what ParseOptions leaves for a
// command line without switches: the defaults of Options, the key column
// made 0-based.
inline void ResetRunOptions() {
  const Options defaults;
  gProgress = defaults.progress;
  gAscending = defaults.ascending;
  gCaseMode = defaults.caseMode;
  gCompound = defaults.compound;
  gKeyColumn = static_cast<std::int16_t>(defaults.keyColumn - 1);
  gWordOffset = defaults.wordOffset;
}

// Puts the option globals at their defaults before each test and after it.
// Base is testing::Test, or testing::TestWithParam<T> for a parameterised
// suite.  A derived SetUp calls RunOptionsTest::SetUp() first.
template <class Base = testing::Test>
class RunOptionsTest : public Base {
 protected:
  void SetUp() override { ResetRunOptions(); }
  void TearDown() override { ResetRunOptions(); }
};

}  // namespace support
