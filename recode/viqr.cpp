#include "recode/viqr.h"

#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/tone.h"
#include "viet/unicode.h"

namespace recode {
namespace {

unsigned char Key(int index) { return static_cast<unsigned char>(VnGetMarkKey(index)); }

// A character that the reader of typed VIQR takes as a keystroke: one of
// the nine mark keys, in either case.
bool IsMarkKey(unsigned char ch) {
  const int lower = VnToLower(ch);
  for (int i = 0; i <= MARK_KEY_STROKE; ++i)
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
  cur = static_cast<unsigned char>(cur) == Key(MARK_KEY_ESCAPE) ? static_cast<char>(k) : c;
  return true;
}

ViqrKeys::ViqrKeys() {
  // The joining bytes in slots: each key, and its capital when that differs.
  int slots = 0;
  for (int b = 0; b < 256; ++b) {
    bool joins = false;
    for (int i = 0; i <= MARK_KEY_STROKE; ++i) joins = joins || Key(i) == b || Key(i) == VnToLower(b);
    if (joins && slots < kSlots) slot_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(++slots);
  }
  for (int cur = 0; cur < 256; ++cur)
    for (int b = 0; b < 256; ++b) {
      const int s = slot_[static_cast<std::size_t>(b)];
      if (s == 0) continue;
      char c = static_cast<char>(cur);
      attach_[static_cast<std::size_t>(cur)][static_cast<std::size_t>(s - 1)] =
          static_cast<std::int16_t>(ViqrAttach(c, b) ? static_cast<unsigned char>(c) : -1);
    }
  for (int code = 0; code < 256; ++code) {
    Form& f = forms_[static_cast<std::size_t>(code)];
    f.length = static_cast<std::uint8_t>(VnDecompose(code, f.keys[0], f.keys[1], f.keys[2]));
    // Đ is written DD, as đ is dd.
    if (f.length > 1 && static_cast<unsigned char>(f.keys[1]) == Key(MARK_KEY_STROKE) && f.keys[0] >= 'A' &&
        f.keys[0] <= 'Z')
      f.keys[1] = static_cast<char>(VnToUpper(f.keys[1]));
    f.held = f.keys[0];
    for (int i = 1; i < f.length; ++i) ViqrAttach(f.held, f.keys[i]);
  }
}

char* ViqrWriter::Put(char32_t cp, char* out) {
  int code;
  if (cp < 0x80) {
    code = -1;
  } else {
    code = VnUnicodeToViscii(cp);
    if (code < 0) return nullptr;
  }
  const char first = code < 0 ? static_cast<char>(cp) : keys_.FormOf(static_cast<unsigned char>(code)).keys[0];
  // A reader would join this character to the one before: escape it.  The
  // escape key takes it as itself, so the reader then holds it as it is.
  char held = tail_;
  if (keys_.Attach(held, static_cast<unsigned char>(first))) *out++ = static_cast<char>(Key(MARK_KEY_ESCAPE));
  if (code < 0) {
    *out++ = first;
    tail_ = first;
    return out;
  }
  const ViqrKeys::Form& form = keys_.FormOf(static_cast<unsigned char>(code));
  for (int i = 0; i < form.length; ++i) *out++ = form.keys[i];
  tail_ = form.held;
  return out;
}

bool ViqrReader::Take(unsigned char b, long line, long column, Held& held) {
  if (held_ && keys_.Attach(cur_, b)) {
    joined_ = true;
    return false;
  }
  const bool had = Release(held);
  held_ = true;
  joined_ = false;
  cur_ = static_cast<char>(b);
  line_ = line;
  column_ = column;
  return had;
}

bool ViqrReader::Release(Held& held) {
  if (!held_) return false;
  // An unjoined byte is ASCII as it stands: 0x02 read alone is the control
  // U+0002, while A(? joins to the VISCII letter at 0x02, Ẳ.
  held.cp = joined_ ? VnVisciiToUnicode(cur_) : static_cast<unsigned char>(cur_);
  held.line = line_;
  held.column = column_;
  held_ = false;
  return true;
}

void TypedViqrReader::Take(unsigned char b, long column, Out& out) {
  if (escape_) {
    escape_ = false;
    if (IsMarkKey(b)) {
      Add(b, escape_column_, out);  // the key as itself, not a keystroke
      return;
    }
    TakeCharacter(Key(MARK_KEY_ESCAPE), escape_column_, out);
  }
  if (b == Key(MARK_KEY_ESCAPE)) {
    escape_ = true;
    escape_column_ = column;
    return;
  }
  TakeCharacter(b, column, out);
}

void TypedViqrReader::TakeCharacter(unsigned char ch, long column, Out& out) {
  if (letters_ > 0 && VnTypeKey(word_, ch)) return;
  Add(ch, column, out);
}

void TypedViqrReader::Add(unsigned char ch, long column, Out& out) {
  if (!IsAsciiLetter(ch)) {
    FlushWord(out);
    long_word_ = false;
    Put(out, ch, column);
  } else if (long_word_) {
    // A word longer than any syllable takes no key: its letters, a stroke
    // key d among them, pass as they are.
    Put(out, ch, column);
  } else {
    columns_[letters_] = column;
    word_[letters_++] = static_cast<char>(ch);
    word_[letters_] = '\0';
    if (letters_ > kMaxLetters) {
      FlushWord(out);
      long_word_ = true;
    }
  }
}

void TypedViqrReader::FlushWord(Out& out) {
  for (int j = 0; j < letters_; ++j) Put(out, VnVisciiToUnicode(word_[j]), columns_[j]);
  letters_ = 0;
  word_[0] = '\0';
}

void TypedViqrReader::Release(Out& out) {
  if (escape_) {
    escape_ = false;
    TakeCharacter(Key(MARK_KEY_ESCAPE), escape_column_, out);
  }
  FlushWord(out);
  long_word_ = false;
}

}  // namespace recode
