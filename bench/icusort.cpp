// A small sorter over ICU's collator, the peer that a user would write
// instead of using talvek: UTF-8 lines from standard input, sorted, to
// standard output.
//
//   bench_icusort [--keys] [--traditional] < in.utf8 > out.utf8
//
// By default every comparison goes through ucol_strcollUTF8; with --keys
// each line's sort key is computed once and the keys are compared with
// strcmp.  --traditional asks for the traditional Vietnamese collation.
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadAll() {
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return lines;
}

std::string SortKey(const UCollator* collator, const std::string& line) {
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> wide(line.size() + 1);
  int32_t wideLength = 0;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, line.data(),
                static_cast<int32_t>(line.size()), &status);
  if (U_FAILURE(status)) wideLength = 0;
  std::string key(64, '\0');
  for (;;) {
    int32_t need = ucol_getSortKey(collator, wide.data(), wideLength,
                                   reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (need <= static_cast<int32_t>(key.size())) {
      key.resize(need > 0 ? static_cast<std::size_t>(need - 1) : 0);  // drop the terminating 0
      return key;
    }
    key.resize(static_cast<std::size_t>(need));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool keys = false;
  bool traditional = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keys") == 0) {
      keys = true;
    } else if (std::strcmp(argv[i], "--traditional") == 0) {
      traditional = true;
    } else {
      std::fprintf(stderr, "usage: bench_icusort [--keys] [--traditional] < in > out\n");
      return 2;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(traditional ? "vi@collation=traditional" : "vi", &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "bench_icusort: %s\n", u_errorName(status));
    return 1;
  }
  std::ios::sync_with_stdio(false);
  std::vector<std::string> lines = SplitLines(ReadAll());
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;

  if (keys) {
    std::vector<std::string> sortKeys;
    sortKeys.reserve(lines.size());
    for (const std::string& line : lines) sortKeys.push_back(SortKey(collator, line));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sortKeys[a] < sortKeys[b]; });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      UErrorCode s = U_ZERO_ERROR;
      return ucol_strcollUTF8(collator, lines[a].data(), static_cast<int32_t>(lines[a].size()),
                              lines[b].data(), static_cast<int32_t>(lines[b].size()), &s) == UCOL_LESS;
    });
  }
  std::string out;
  for (std::size_t i : order) {
    out += lines[i];
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  ucol_close(collator);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
