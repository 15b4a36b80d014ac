// Line-by-line conversion between VISCII, UTF-8 and VIQR, through Unicode.
//
// Each input line is read into characters (UTF-8 letters written with
// combining marks are joined into one letter on the way), then written in
// the output encoding.  A character that cannot be read, or that the output
// encoding cannot hold, stops the conversion, is dropped, or is replaced,
// as the settings say.  No mark joins across a line end, so lines convert
// independently.
#ifndef RECODE_CONVERT_H
#define RECODE_CONVERT_H

#include <string>
#include <string_view>

#include "recode/unit.h"
#include "recode/viqr.h"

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
};

// Returns nothing; sets units to the characters of one input line in the
// encoding from: UTF-8 letters joined with their combining marks, VIQR
// letters with their mark keys.  When dropped is given, the characters that
// cannot be read are moved there before anything is joined, so that what
// is left reads as if they had never been there.
void DecodeLine(Charset from, std::string_view line, Units& units, Units* dropped = nullptr);

// Returns nothing; joins each combining mark of Vietnamese (U+0300, U+0301,
// U+0302, U+0303, U+0306, U+0309, U+031B, U+0323) to the letter before it
// when the library's mark composition can put it there, in whatever order
// the marks come, and leaves every other character where it was.
void ComposeMarks(Units& units);

// Returns true when the encoding to can hold cp.
bool CanWrite(Charset to, char32_t cp);

// Where a character stopped or was skipped, and why.
struct Trouble {
  long line = 0;     // 1-based; 0 when there was none
  int column = 0;
  int problem = PROBLEM_NONE;
  char32_t cp = 0;
};

class Converter {
 public:
  explicit Converter(const Settings& settings) : settings_(settings) {}

  // Returns true after appending the conversion of one input line (with its
  // newline, if it has one) to out.  Returns false when a character stops
  // the conversion: out then ends with the conversion of the characters
  // before it, and Stopped() says where and why.
  bool Convert(std::string_view line, std::string& out);

  // Returns the character that stopped the conversion (line 0 if none did).
  const Trouble& Stopped() const { return stopped_; }

  // Returns the number of characters dropped or replaced so far.
  long Skipped() const { return skipped_; }

  // Returns the first character dropped or replaced (line 0 if none was).
  const Trouble& FirstSkipped() const { return first_skipped_; }

  // Returns "line L, column C: " and what is wrong with the character.
  std::string Describe(const Trouble& trouble) const;

 private:
  bool Put(char32_t cp, std::string& out);
  void Skip(const Trouble& trouble);

  Settings settings_;
  ViqrWriter viqr_;
  Units units_;
  Units dropped_;
  long line_ = 0;
  long skipped_ = 0;
  Trouble stopped_;
  Trouble first_skipped_;
};

}  // namespace recode

#endif  // RECODE_CONVERT_H
