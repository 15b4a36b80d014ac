// A plain model of the comb sort that talvek runs on the lines of a pass.
// The gap starts at the number of lines and, before each sweep, shrinks to
// (10 * gap - 1) / 13 in integers, at least 1; a sweep compares each line
// with the one gap places after it and exchanges the two only when the
// comparison puts them out of the asked order (1 ascending, -1 descending),
// so lines whose keys compare equal stay as they are; the sweeps go on
// until one at gap 1 exchanges nothing.  The run's output is held to it
// byte for byte (run_order_test, run_fuzz), so it is written out step by
// step, apart from the run's own code.  Header-only and free of any test
// framework, so that fuzz targets can use it too.
#ifndef TESTS_SUPPORT_COMB_MODEL_H
#define TESTS_SUPPORT_COMB_MODEL_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Returns the number of exchanges made at an index that is a multiple of
// 16, which are the spinner frames the sort draws (0 for fewer than two
// lines); sorts lines in place.  compare(a, b) returns what the comparison
// says of the keys of the lines a and b: -1, 0 or 1.
template <class Compare>
int ModelCombSort(std::vector<std::string>& lines, bool ascending, Compare compare) {
  const int outOfOrder = ascending ? 1 : -1;
  const std::size_t count = lines.size();
  std::size_t gap = count;
  bool swapped = true;
  int frames = 0;
  while (count > 1 && (swapped || gap != 1)) {
    gap = (10 * gap - 1) / 13;  // integers only: gap / 1.3 in doubles gives 10 for 13
    if (gap < 1) gap = 1;
    swapped = false;
    for (std::size_t i = 0; i + gap < count; ++i) {
      if (compare(lines[i], lines[i + gap]) == outOfOrder) {
        std::swap(lines[i], lines[i + gap]);
        swapped = true;
        frames += i % 16 == 0;
      }
    }
  }
  return frames;
}

}  // namespace support

#endif  // TESTS_SUPPORT_COMB_MODEL_H
