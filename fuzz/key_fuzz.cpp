// KeyStart on an arbitrary line under an arbitrary column and word offset.
//
// Input: two bytes of the key column (0-based, as the run sees it), two of
// the word offset (both little-endian, signed), then the line up to its
// first NUL, as an exact-size heap copy.
//
// The laws checked: the key starts within the line (at its end for an
// empty key); without a word offset it starts at the column, or at the end
// of a shorter line; with /+n it starts on a letter that is the column
// itself or the first letter of a word right of it, and the words met from
// the column up to it number n; with /-n it starts on the first letter of a
// word that ends before the column, with n - 1 words between it and the
// column; an empty key means there were fewer than n words on that side.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/check.h"
#include "sort/key.h"
#include "sort/options.h"
#include "viet/chars.h"

namespace {

bool IsLetter(char ch) { return VnCharClass(ch) >= CLASS_VOWEL; }

// Returns the number of words that begin in line[from, to), a letter at
// from counting as the start of one.
int WordsStarting(const char* line, std::size_t from, std::size_t to) {
  int words = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (IsLetter(line[i]) && (i == from || !IsLetter(line[i - 1]))) ++words;
  }
  return words;
}

// Returns the number of words that end in line[0, to): runs of letters
// cut at to.
int WordsBefore(const char* line, std::size_t to) { return WordsStarting(line, 0, to); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto column = static_cast<std::int16_t>(data[0] | data[1] << 8);
  const auto offset = static_cast<std::int16_t>(data[2] | data[3] << 8);
  // The parse never leaves a negative column.
  if (column < 0) return 0;
  const char* rest = reinterpret_cast<const char*>(data + 4);
  const void* nul = std::memchr(rest, 0, size - 4);
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - rest) : size - 4;
  std::unique_ptr<char[]> line(new char[n + 1]);
  if (n > 0) std::memcpy(line.get(), rest, n);
  line[n] = '\0';

  gKeyColumn = column;
  gWordOffset = offset;
  const std::size_t key = KeyStart(line.get());
  FUZZ_CHECK(key <= n);
  const std::size_t pos = static_cast<std::size_t>(column) < n ? static_cast<std::size_t>(column) : n;
  const int words = offset > 0 ? offset : -static_cast<int>(offset);

  if (offset == 0) {
    FUZZ_CHECK(key == pos);
  } else if (offset > 0) {
    if (key == n) {
      FUZZ_CHECK(WordsStarting(line.get(), pos, n) < words);
    } else {
      FUZZ_CHECK(key >= pos && IsLetter(line[key]));
      FUZZ_CHECK(key == pos || !IsLetter(line[key - 1]));
      FUZZ_CHECK(WordsStarting(line.get(), pos, key + 1) == words);
    }
  } else {
    if (key == n) {
      FUZZ_CHECK(WordsBefore(line.get(), pos) < words);
    } else {
      FUZZ_CHECK(key < pos && IsLetter(line[key]));
      FUZZ_CHECK(key == 0 || !IsLetter(line[key - 1]));
      FUZZ_CHECK(WordsBefore(line.get(), pos) - WordsBefore(line.get(), key) == words);
    }
  }
  gKeyColumn = 0;
  gWordOffset = 0;
  return 0;
}
