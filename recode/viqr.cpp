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

void JoinViqr(Units& units) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    Unit u = units[i];
    if (!u.problem) {
      char cur = static_cast<char>(u.cp);
      bool joined = false;
      while (i + 1 < units.size() && !units[i + 1].problem && ViqrAttach(cur, static_cast<int>(units[i + 1].cp))) {
        ++i;
        joined = true;
      }
      // An unjoined byte is ASCII as it stands: 0x02 read alone is the
      // control U+0002, while A(? joins to the VISCII letter at 0x02, Ẳ.
      if (joined) u.cp = VisciiToUnicode(cur);
    }
    units[kept++] = u;
  }
  units.resize(kept);
}

void TypeViqr(Units& units) {
  Units typed;
  std::string word;  // the letters since the last non-letter, as VISCII codes
  std::vector<int> columns;
  const auto flush = [&] {
    for (std::size_t j = 0; j < word.size(); ++j) typed.push_back({VisciiToUnicode(word[j]), columns[j], PROBLEM_NONE});
    word.clear();
    columns.clear();
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    Unit u = units[i];
    if (u.problem) {
      flush();
      typed.push_back(u);
      continue;
    }
    auto ch = static_cast<unsigned char>(u.cp);
    if (ch == Key(ESCAPE_KEY) && i + 1 < units.size() && !units[i + 1].problem &&
        IsMarkKey(static_cast<unsigned char>(units[i + 1].cp))) {
      ch = static_cast<unsigned char>(units[++i].cp);  // the key as itself, not a keystroke
    } else if (!word.empty() && VnTypeKey(word.data(), ch)) {
      continue;
    }
    if (IsAsciiLetter(ch)) {
      word += static_cast<char>(ch);
      columns.push_back(u.column);
      continue;
    }
    flush();
    typed.push_back({ch, u.column, PROBLEM_NONE});
  }
  flush();
  units.swap(typed);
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
