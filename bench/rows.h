// Rows of Vietnamese words and names, as the database benchmarks fill
// their tables: one to four words of a list, each a third of the time
// capitalised, drawn with a fixed seed so that every run and machine gets
// the same rows.
#pragma once

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

// The words of a hunspell list (one a line, flags after a '/'), its first
// line, the count, left out; empty when the file cannot be read.
inline std::vector<std::string> ReadWords(const char* path) {
  std::vector<std::string> words;
  std::ifstream list(path);
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && !(line[0] >= '0' && line[0] <= '9')) words.push_back(line.substr(0, line.find('/')));
  return words;
}

// Gives count rows made of words to take, in order.
template <class Take>
void MakeRows(const std::vector<std::string>& words, long count, Take take) {
  std::mt19937 rng(2027);
  for (long i = 0; i < count; ++i) {
    std::string row;
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) {
      if (k > 0) row += ' ';
      std::string word = words[rng() % words.size()];
      if (rng() % 3 == 0 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 0x20);
      row += word;
    }
    take(row);
  }
}

}  // namespace bench
