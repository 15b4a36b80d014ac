/*
 * Reads one input line by line, builds each line's key and compares it with its predecessor's,
 * stopping at the first line that breaks the order.
 */
#include "vnsort/check.h"

#include <vector>

#include "vnsort/input.h"

namespace vnsort {

CheckResult CheckFile(const std::string& name, const LineKey& key, const Order& order, bool unique, char delimiter) {
  InputFile file(name);
  LineReader reader(file, delimiter, 1 << 20);
  // The line before is kept in a copy, as the reader may move its bytes.
  std::string previous;
  std::vector<std::uint8_t> previousKey, currentKey;
  CheckResult result;
  const char* line;
  std::size_t length;
  for (std::size_t number = 1; reader.Next(line, length); ++number) {
    currentKey.resize(key.Bound(length));
    const std::size_t size = key.Make(line, length, currentKey.data());
    const Record current{KeyPrefix(currentKey.data(), size), currentKey.data(), line, size, length};
    if (number > 1) {
      const Record before{KeyPrefix(previousKey.data(), previousKey.size()), previousKey.data(), previous.data(),
                          previousKey.size(), previous.size()};
      const int c = order.Compare(before, current);
      // Under unique a tie is disorder too: a, b, b stops with number 3.
      if (c > 0 || (unique && c == 0)) {
        result.inOrder = false;
        result.line = number;
        result.text.assign(line, length);
        return result;
      }
    }
    previous.assign(line, length);
    // Bound may have made currentKey longer than the key, so just the size bytes are kept:
    // previousKey.size() is the key length in the next comparison.
    previousKey.assign(currentKey.begin(), currentKey.begin() + static_cast<std::ptrdiff_t>(size));
  }
  return result;
}

}  // namespace vnsort
