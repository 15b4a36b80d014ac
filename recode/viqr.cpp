#include "recode/viqr.h"

#include <vector>

#include "recode/unicode.h"
#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/tone.h"

namespace recode {
namespace {

constexpr int STROKE_KEY = 8;
constexpr int ESCAPE_KEY = 9;

unsigned char Key(int index) { return static_cast<unsigned char>(VnGetMarkKey(index)); }

// A character that the reader of typed VIQR takes as a keystroke: one of
// the nine mark keys, in either case.
bool IsMarkKey(unsigned char ch) {
  const int lower = VnToLower(ch);
  for (int i = 0; i <= STROKE_KEY; ++i)
    if (Key(i) == lower || Key(i) == ch) return true;
  return false;
}

bool IsAsciiLetter(unsigned char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

}  // namespace

bool ViqrAttach(char& cur, int key) {
  const int k = static_cast<unsigned char>(key);
  char c = cur;
  if (VnApplyMark(c, k)) {
    cur = c;
    return true;
  }
  // A key typed in the other case still counts (DD writes Đ), and an escaped
  // one stays as it was typed (\D is a plain D).
  const int lower = VnToLower(k);
  if (lower == k || !VnApplyMark(c, lower)) return false;
  cur = static_cast<unsigned char>(cur) == Key(ESCAPE_KEY) ? static_cast<char>(k) : c;
  return true;
}

void DecodeViqr(std::string_view line, Units& units) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    const int column = static_cast<int>(i + 1);
    if (b >= 0x80) {
      units.push_back({b, column, PROBLEM_NOT_ASCII});
      continue;
    }
    char cur = static_cast<char>(b);
    bool joined = false;
    while (i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0x80 && ViqrAttach(cur, line[i + 1])) {
      ++i;
      joined = true;
    }
    // An unjoined byte is ASCII as it stands: 0x02 read alone is the control
    // U+0002, while A(? joins to the VISCII letter at 0x02, Ẳ.
    units.push_back({joined ? VisciiToUnicode(cur) : b, column, PROBLEM_NONE});
  }
}

void DecodeViqrTyped(std::string_view line, Units& units) {
  std::string word;  // the letters since the last non-letter, as VISCII codes
  std::vector<int> columns;
  const auto flush = [&] {
    for (std::size_t j = 0; j < word.size(); ++j) units.push_back({VisciiToUnicode(word[j]), columns[j], PROBLEM_NONE});
    word.clear();
    columns.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto b = static_cast<unsigned char>(line[i]);
    int column = static_cast<int>(i + 1);
    if (b >= 0x80) {
      flush();
      units.push_back({b, column, PROBLEM_NOT_ASCII});
      continue;
    }
    if (b == Key(ESCAPE_KEY) && i + 1 < line.size() && IsMarkKey(static_cast<unsigned char>(line[i + 1]))) {
      b = static_cast<unsigned char>(line[++i]);  // the key as itself, not a keystroke
    } else if (!word.empty() && VnTypeKey(word.data(), b)) {
      continue;
    }
    if (IsAsciiLetter(b)) {
      word += static_cast<char>(b);
      columns.push_back(column);
      continue;
    }
    flush();
    units.push_back({b, column, PROBLEM_NONE});
  }
  flush();
}

bool ViqrWriter::Put(char32_t cp, std::string& out) {
  char keys[3] = {};
  int n = 1;
  if (cp < 0x80) {
    keys[0] = static_cast<char>(cp);
  } else {
    const int code = UnicodeToViscii(cp);
    if (code < 0) return false;
    n = VnDecompose(code, keys[0], keys[1], keys[2]);
    // Đ is written DD, as đ is dd.
    if (n > 1 && static_cast<unsigned char>(keys[1]) == Key(STROKE_KEY) && keys[0] >= 'A' && keys[0] <= 'Z')
      keys[1] = static_cast<char>(VnToUpper(keys[1]));
  }
  char held = tail_;
  if (ViqrAttach(held, keys[0])) {
    // A reader would join this character to the one before: escape it.
    out += static_cast<char>(Key(ESCAPE_KEY));
    held = static_cast<char>(Key(ESCAPE_KEY));
    ViqrAttach(held, keys[0]);
  } else {
    held = keys[0];
  }
  out += keys[0];
  for (int i = 1; i < n; ++i) {
    out += keys[i];
    ViqrAttach(held, keys[i]);
  }
  tail_ = held;
  return true;
}

}  // namespace recode
