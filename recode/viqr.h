// VIQR (RFC 1456): Vietnamese in 7-bit ASCII, each letter written as its
// base letter followed by its mark keys, the modifier (or the stroke of đ)
// before the tone: "vie^.t" for việt, "ddu+o+`ng" for đường.  The keys are
// the library's MarkKeys, so a key changed there changes here too (a
// ViqrKeys or a reader built before the change keeps the old keys).
//
// A mark key that follows a letter always joins it, so a mark key meant as
// itself is written after the escape key: "ca\? de\^" is the plain text
// "ca? de^".  The writer escapes exactly the characters that would otherwise
// join the letter before them, so reading its output gives back its input.
//
// Both readers take one byte at a time and hold back only what the next
// byte may still change: plain VIQR one letter with its keys, typed VIQR
// the letters of one syllable (at most eleven), so that text of any length
// reads in bounded memory and gives the same characters however it is cut
// into pieces.
#ifndef RECODE_VIQR_H
#define RECODE_VIQR_H

#include <array>
#include <cstdint>

namespace recode {

// Returns true when a reader holding the VISCII character cur takes the
// ASCII character key as a mark on it (or, when cur is the escape key, as
// the escaped character itself), and sets cur to the result; returns false
// and leaves cur as it was otherwise.  The stroke key counts in either case,
// so that DD and Dd both write Đ and dd writes đ.
bool ViqrAttach(char& cur, int key);

// The mark keys as they stand when it is built, and what they do, looked up
// rather than worked out for every byte: which bytes can join the character
// before them (the nine mark keys, and the capitals whose small letter is
// one, D for the stroke), what each joins to, and each letter's VIQR form.
// A byte that joins nothing never changes what is before it, so text made
// of such bytes reads as itself.
class ViqrKeys {
 public:
  ViqrKeys();
  // Returns true when byte b may join the character before it.
  bool Joins(unsigned char b) const { return slot_[b] != 0; }
  // Returns true having set cur as ViqrAttach(cur, b) would; false, with cur
  // unchanged, when b does not join cur.
  bool Attach(char& cur, unsigned char b) const {
    if (slot_[b] == 0) return false;
    const int to = attach_[static_cast<unsigned char>(cur)][slot_[b] - 1];
    if (to < 0) return false;
    cur = static_cast<char>(to);
    return true;
  }

  // A VISCII letter written in VIQR: its base letter and keys, and what a
  // reader holds once it has read them (the letter itself).
  struct Form {
    char keys[3];
    std::uint8_t length;
    char held;
  };
  const Form& FormOf(unsigned char code) const { return forms_[code]; }

 private:
  static constexpr int kSlots = 18;  // nine keys, each also as a capital
  std::array<std::uint8_t, 256> slot_{};  // 1 + the slot of a joining byte, 0 for the others
  std::array<std::array<std::int16_t, kSlots>, 256> attach_{};
  std::array<Form, 256> forms_{};
};

// Writes text as VIQR, remembering across calls what a reader would hold,
// so that each character is escaped when it needs to be.
class ViqrWriter {
 public:
  explicit ViqrWriter(const ViqrKeys& keys) : keys_(keys) {}

  // Returns a pointer just past the VIQR form of cp, written at out (at
  // most 4 bytes); returns nullptr, with nothing written, when VIQR has no
  // form for cp (anything but ASCII and the Vietnamese letters).
  char* Put(char32_t cp, char* out);

  // Returns nothing; tells the writer that ASCII text that joins nothing
  // (see ViqrKeys) and ends with last was written past it.
  void Plain(char last) { tail_ = last; }

 private:
  const ViqrKeys& keys_;
  char tail_ = 0;  // what a reader of the output so far holds last
};

// Reads plain VIQR: each ASCII letter with the mark keys that follow it,
// each escape key with the mark key after it.
class ViqrReader {
 public:
  explicit ViqrReader(const ViqrKeys& keys) : keys_(keys) {}

  // A character read, and where its first byte was.
  struct Held {
    char32_t cp;
    long line;
    long column;
  };

  // Returns true with held set to the character held so far, when byte b,
  // read at line and column, does not join it: b is then held in its place.
  // Returns false when b joined the held character, or when nothing was
  // held (b is then held).
  bool Take(unsigned char b, long line, long column, Held& held);
  // Returns true with held set to the character held, holding nothing
  // after; false when nothing was held.
  bool Release(Held& held);

 private:
  const ViqrKeys& keys_;
  bool held_ = false;
  bool joined_ = false;
  char cur_ = 0;
  long line_ = 0;
  long column_ = 0;
};

// Reads VIQR as it is typed on a VIQR keyboard: a mark key after the plain
// letters of a syllable lands on the letter that Vietnamese spelling puts it
// on ("hoa`" gives hòa, "nguoi++`" gives người); after the escape key it is
// the key itself.
class TypedViqrReader {
 public:
  // The characters that one byte lets go of, in order: the letters of the
  // syllable it ended, then the byte itself or the key it escaped.
  struct Out {
    char32_t cp[14];
    long column[14];  // where each came from on its line
    int n = 0;
  };

  // Returns nothing; adds to out the characters that byte b, read at
  // column, completes.
  void Take(unsigned char b, long column, Out& out);
  // Returns nothing; adds to out whatever is held: the end of the text.
  // Call it also before anything that is not a byte of VIQR (a byte that
  // cannot be read), which ends a syllable as a space would.
  void Release(Out& out);

 private:
  // A character typed: a keystroke on the syllable when it can be one.
  void TakeCharacter(unsigned char ch, long column, Out& out);
  // A character as itself: a letter of the syllable, or what ends it.
  void Add(unsigned char ch, long column, Out& out);
  static void Put(Out& out, char32_t cp, long column) {
    out.cp[out.n] = cp;
    out.column[out.n++] = column;
  }
  void FlushWord(Out& out);

  // Eleven letters is the longest syllable (four, four and three): a word
  // that grows past them can take no key, so it is let go of at once.
  static constexpr int kMaxLetters = 11;
  char word_[kMaxLetters + 2] = {};
  long columns_[kMaxLetters + 1] = {};
  int letters_ = 0;
  long escape_column_ = 0;
  bool long_word_ = false;  // inside a word longer than any syllable
  bool escape_ = false;     // an escape key waits to see the byte after it
};

}  // namespace recode

#endif  // RECODE_VIQR_H
