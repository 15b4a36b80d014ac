// Streaming conversion between VISCII, UTF-8 and VIQR, through Unicode.
//
// Text goes through in pieces of any size: each piece is read into
// characters (UTF-8 letters written with combining marks are joined into
// one letter on the way, VIQR letters with their keys), which are written in
// the output encoding.  Only what the next byte may still change is held
// back between pieces (a letter that a mark may yet join, a UTF-8 character
// cut by the end of a piece, the syllable typed VIQR is on), so memory stays
// bounded however long a line is, and the output does not depend on where
// the pieces end.
//
// A character that cannot be read, or that the output encoding cannot
// hold, stops the conversion, is dropped, or is replaced, as the settings
// say; under transliteration a character the output cannot hold is first
// written as the ASCII that stands for it, when there is such.  No mark
// joins across a line end.
#ifndef RECODE_CONVERT_H
#define RECODE_CONVERT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recode/viqr.h"
#include "viet/utf8.h"

namespace recode {

enum Charset { CHARSET_VISCII, CHARSET_UTF8, CHARSET_VIQR, CHARSET_VIQR_TYPED };

// Returns true and sets charset when name, in any case, is viscii, utf-8
// (or utf8), viqr or viqr-typed; returns false otherwise.
bool ParseCharset(std::string_view name, Charset& charset);

// Returns the name under which messages speak of charset ("VISCII").
const char* CharsetName(Charset charset);

enum Policy {
  POLICY_STOP,     // the first bad character ends the conversion
  POLICY_DROP,     // bad characters are left out and counted
  POLICY_REPLACE,  // bad characters become the replacement and are counted
};

struct Settings {
  Charset from = CHARSET_UTF8;
  Charset to = CHARSET_VISCII;
  Policy policy = POLICY_STOP;
  char32_t replacement = '?';  // for POLICY_REPLACE
  bool translit = false;       // write what the output cannot hold as ASCII where there is a form
  int tones = -1;              // TONE_STYLE_OLD or TONE_STYLE_NEW: re-place tones so; -1 leaves them
};

// Returns true when the encoding to can hold cp.
bool CanWrite(Charset to, char32_t cp);

// What is wrong with a character.  The first values are those of Utf8Error.
enum Problem {
  PROBLEM_NONE = UTF8_OK,
  PROBLEM_NOT_ASCII = UTF8_TOO_BIG + 1,  // a byte of 0x80 or above in VIQR
  PROBLEM_UNWRITABLE,                    // the output encoding has no form for the character
};

// Where a character stopped or was skipped, and why.
struct Trouble {
  long line = 0;  // 1-based; 0 when there was none
  long column = 0;
  int problem = PROBLEM_NONE;
  char32_t cp = 0;  // the character, or the byte or value the message names
};

// The first of a kind of event and how many there were.
struct Tally {
  long count = 0;
  Trouble first;
};

class Converter {
 public:
  explicit Converter(const Settings& settings);

  // Returns the most bytes that Convert may write for n bytes of text.
  static constexpr std::size_t MaxOutput(std::size_t n) { return 4 * n + 128; }

  // Returns the number of bytes of text[0..n) converted, having written
  // their conversion at out (which must have room for MaxOutput(n) bytes)
  // and moved out past it.  The bytes not taken, at most three (a UTF-8
  // character cut short by the end of the piece, or the start of a
  // byte-order mark), must come again at the start of the next piece.  With
  // last set the text ends here: every byte is taken and everything held
  // back is written.  Once a character stops the conversion (Stopped()),
  // out ends with the conversion of all that came before it and nothing
  // more is converted.
  std::size_t Convert(const char* text, std::size_t n, bool last, char*& out);

  // Returns true after appending the conversion of the whole of text (the
  // end of the input) to out; false when a character stopped it.
  bool ConvertAll(std::string_view text, std::string& out);

  // Returns true once a character has stopped the conversion.
  bool Stopped() const { return stopped_.line != 0; }
  // Returns the character that stopped the conversion (line 0 if none did).
  const Trouble& Stop() const { return stopped_; }
  // Returns the characters dropped or replaced so far, and the first.
  const Tally& Skipped() const { return skipped_; }
  // Returns the characters written as their ASCII stand-ins so far, and the first.
  const Tally& Transliterated() const { return translit_; }
  // Returns the syllables whose tone moved to the chosen style so far, and the first.
  const Tally& Restyled() const { return restyled_; }

  // Returns "line L, column C: " and what is wrong with the character.
  std::string Describe(const Trouble& trouble) const;
  // Returns nothing; writes the same, NUL-terminated, to text (which takes
  // no memory from the heap, for the messages after a failure).
  static constexpr std::size_t kDescriptionSize = 160;
  void DescribeTo(const Trouble& trouble, char (&text)[kDescriptionSize]) const;

 private:
  std::size_t ReadUtf8(const unsigned char* text, std::size_t n, bool last, char*& out);
  template <Charset kTo>
  std::size_t ReadUtf8As(const unsigned char* text, std::size_t n, bool last, char*& out);
  std::size_t ReadViscii(const unsigned char* text, std::size_t n, bool last, char*& out);
  std::size_t ReadViqr(const unsigned char* text, std::size_t n, bool last, char*& out);
  std::size_t ReadTypedViqr(const unsigned char* text, std::size_t n, bool last, char*& out);

  // Each returns false once the conversion has stopped.
  bool TakeCharacter(char32_t cp, char*& out);         // UTF-8: joins marks to the letter before
  bool Write(char32_t cp, long line, long column, char*& out);  // through the syllable, when restyling
  void EndWord(char*& out);                                     // restyles and writes the syllable held
  bool Put(char32_t cp, long line, long column, char*& out);    // writes cp, or rejects it
  bool Unreadable(const Trouble& trouble, char*& out);  // bytes that are no character
  bool Reject(const Trouble& trouble, char*& out);      // as the policy says
  bool StandIn(const Trouble& trouble, char*& out);  // false: no ASCII stands for the character
  void CloseLetter(char*& out);
  template <Charset kTo>
  void CloseLetterAs(char*& out);
  // Returns out moved past the form of cp, or nullptr when to has none.
  char* Encode(char32_t cp, char* out);

  Settings settings_;
  bool restyle_;
  ViqrKeys keys_;
  ViqrWriter viqr_{keys_};
  ViqrReader viqr_reader_{keys_};
  TypedViqrReader typed_reader_;
  // Bytes that pass from input to output as they are, for this pair of
  // encodings, in the middle of a run of such bytes.
  std::array<std::uint8_t, 256> plain_{};
  bool printable_plain_ = false;             // every byte 0x20..0x7F is plain
  std::array<std::uint8_t, 256> letter_{};  // VISCII codes that marks can join
  std::array<std::uint8_t, 256> ascii_letter_{};  // ASCII bytes that are such letters as themselves
  int open_ = -1;  // the VISCII letter that a combining mark may still join, or -1
  long open_line_ = 0, open_column_ = 0;
  // The letters since the last non-letter, while restyling: at most one
  // more than the longest syllable that can change.
  static constexpr int kMaxRestyled = 6;
  char word_[kMaxRestyled + 1] = {};
  int word_length_ = 0;
  long word_line_ = 0, word_column_ = 0;
  bool long_word_ = false;  // inside a run of letters too long to be such a syllable
  bool at_start_ = true;
  long line_ = 1;
  long column_ = 0;  // characters read so far on the current line
  Trouble stopped_;
  Tally skipped_;
  Tally translit_;
  Tally restyled_;
};

}  // namespace recode

#endif  // RECODE_CONVERT_H
