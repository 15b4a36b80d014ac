// The sweeps by rank alone (sort/engine/rank_sweeps.h) against sweeps made
// one comparison after another: after every sweep of a whole comb sort the
// same ranks in the same places, the same answer to whether it exchanged,
// the same spinner frames, for every gap from the first to the sweeps at a
// gap of one that end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "sort/comb_sort.h"
#include "sort/engine/cpu.h"
#include "sort/engine/rank_sweeps.h"
#include "sort/engine/sweeps.h"
#include "sort/io/output.h"
#include "sort/options.h"
#include "sort/progress.h"
#include "tests/support/files.h"
#include "tests/support/random.h"

namespace {

#if defined(__x86_64__) && defined(__GNUC__)

// Returns true when the sweep at gap over ranks exchanged, after making
// it one comparison after another, with frames counting the exchanges at
// a multiple of 16.
bool SweepOneByOne(std::vector<std::int16_t>& ranks, int gap, int& frames) {
  bool exchanged = false;
  for (std::size_t i = 0; i + static_cast<std::size_t>(gap) < ranks.size(); ++i) {
    if (ranks[i] <= ranks[i + static_cast<std::size_t>(gap)]) continue;
    std::swap(ranks[i], ranks[i + static_cast<std::size_t>(gap)]);
    exchanged = true;
    frames += i % 16 == 0 ? 1 : 0;
  }
  return exchanged;
}

// The arrangements a pass's ranks come in.
enum class Arrangement { kShuffled, kSorted, kReversed, kNearlySorted, kSawTooth };

std::vector<std::int16_t> Arranged(int n, Arrangement arrangement, std::uint64_t& state) {
  std::vector<std::int16_t> ranks(static_cast<std::size_t>(n));
  std::iota(ranks.begin(), ranks.end(), std::int16_t{0});
  switch (arrangement) {
    case Arrangement::kShuffled:
      for (std::size_t i = ranks.size(); i > 1; --i) std::swap(ranks[i - 1], ranks[support::NextRandom(state) % i]);
      break;
    case Arrangement::kSorted:
      break;
    case Arrangement::kReversed:
      std::reverse(ranks.begin(), ranks.end());
      break;
    case Arrangement::kNearlySorted:
      for (int k = 0; k < n / 20 + 1 && n > 1; ++k)
        std::swap(ranks[support::NextRandom(state) % ranks.size()], ranks[support::NextRandom(state) % ranks.size()]);
      break;
    case Arrangement::kSawTooth: {  // runs of nine ascending, each run below the one before
      std::vector<std::int16_t> runs;
      for (int end = n; end > 0; end -= 9)
        for (int rank = std::max(0, end - 9); rank < end; ++rank) runs.push_back(static_cast<std::int16_t>(rank));
      ranks = runs;
      break;
    }
  }
  return ranks;
}

class RankSweepsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!engine::gHasAvx2) GTEST_SKIP() << "the sweeps by rank alone are taken only with AVX2";
    error_ = support::MemoryFile("");
    sink_ = std::make_unique<ErrorSink>(error_, false, nullptr, 0);
    gProgress = 1;
    BeginProgress(*sink_);
  }
  void TearDown() override {
    if (!engine::gHasAvx2) return;
    EndProgress();
    gProgress = 0;
    close(error_);
  }
  // Returns the spinner frames drawn so far.
  int FramesDrawn() { return static_cast<int>(support::ReadBack(error_).size() / 2); }

  int error_ = -1;
  std::unique_ptr<ErrorSink> sink_;
};

TEST_F(RankSweepsTest, EverySweepOfACombSortIsTheOneComparisonAfterAnother) {
  std::uint64_t state = 5;
  std::vector<int> sizes;
  for (int n = 1; n <= 70; ++n) sizes.push_back(n);
  for (int n : {100, 127, 128, 129, 257, 1000, 5999}) sizes.push_back(n);
  const Arrangement arrangements[] = {Arrangement::kShuffled, Arrangement::kSorted, Arrangement::kReversed,
                                      Arrangement::kNearlySorted, Arrangement::kSawTooth};
  int wantFrames = 0;
  for (int n : sizes) {
    for (Arrangement arrangement : arrangements) {
      std::vector<std::int16_t> want = Arranged(n, arrangement, state);
      std::vector<std::int16_t> places = want;
      places.resize(LINE_TABLE_SLOTS + 16);  // the tables' size and some
      engine::Exchanged atOne{0, n};
      int gap = n;
      bool exchanged = true;
      for (int sweep = 0; n > 1 && (exchanged || gap != 1); ++sweep) {
        gap = NextGap(gap);
        exchanged = SweepOneByOne(want, gap, wantFrames);
        ASSERT_EQ(engine::SweepOwnRanks(places.data(), n, gap, atOne), exchanged)
            << n << " lines, arrangement " << static_cast<int>(arrangement) << ", sweep " << sweep << " at gap " << gap;
        ASSERT_TRUE(std::equal(want.begin(), want.end(), places.begin()))
            << n << " lines, arrangement " << static_cast<int>(arrangement) << ", sweep " << sweep << " at gap " << gap;
        ASSERT_EQ(FramesDrawn(), wantFrames) << n << " lines, sweep " << sweep << " at gap " << gap;
      }
      ASSERT_TRUE(std::is_sorted(places.begin(), places.begin() + n));
    }
  }
  EXPECT_GT(wantFrames, 0);  // the frames were put to the test
}

TEST_F(RankSweepsTest, ASweepAtAGapOfOneMeetsWhatTheSweepBeforeLeftOut) {
  // Sweeps at a gap of one that follow each other leave out the pairs the
  // one before left in place; one that starts afresh at every place must
  // come to the same.
  std::uint64_t state = 17;
  for (int n : {9, 16, 17, 40, 333}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<std::int16_t> want = Arranged(n, Arrangement::kNearlySorted, state);
      std::vector<std::int16_t> places = want;
      places.resize(static_cast<std::size_t>(n) + 16);
      engine::Exchanged atOne{0, n};
      int frames = 0;
      bool exchanged = true;
      while (exchanged) {
        exchanged = SweepOneByOne(want, 1, frames);
        ASSERT_EQ(engine::SweepOwnRanks(places.data(), n, 1, atOne), exchanged) << n;
        ASSERT_TRUE(std::equal(want.begin(), want.end(), places.begin())) << n << " lines, round " << round;
        if (exchanged) {
          ASSERT_LE(atOne.first, atOne.last);
        }
      }
    }
  }
}

#endif

}  // namespace
