// -c and -C: whether one input is in order already.
#ifndef VNSORT_CHECK_H
#define VNSORT_CHECK_H

#include <cstddef>
#include <string>

#include "vnsort/line_key.h"
#include "vnsort/record.h"

namespace vnsort {

struct CheckResult {
  bool inOrder = true;
  std::size_t line = 0;  // the first line out of order, from 1
  std::string text;      // that line
};

// Returns whether the lines of the input name ("-" for standard input),
// ended by delimiter, are in order: every line after its predecessor or
// tied with it, and under unique strictly after it; when not, the first
// line that is not.  Throws Failure when the input cannot be read.
CheckResult CheckFile(const std::string& name, const LineKey& key, const Order& order, bool unique, char delimiter);

}  // namespace vnsort

#endif  // VNSORT_CHECK_H
