// UTF-8, strictly: one character at a time, with the reason when bytes are
// not UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing beyond
// U+10FFFF).
#ifndef RECODE_UTF8_H
#define RECODE_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace recode {

enum Utf8Error {
  UTF8_OK,
  UTF8_BAD_BYTE,   // a continuation byte or 0xF8..0xFF where a character should begin
  UTF8_TRUNCATED,  // a lead byte without all its continuation bytes
  UTF8_OVERLONG,   // a longer form than the code point needs
  UTF8_SURROGATE,  // U+D800..U+DFFF
  UTF8_TOO_BIG,    // beyond U+10FFFF
};

struct Utf8Char {
  char32_t value;  // the code point; for an error, the byte or value the message names
  int length;      // bytes taken, at least 1
  Utf8Error error;
};

// Returns the character that begins at text[pos] (pos < text.size()): its
// code point and length with UTF8_OK, or the error with the bytes to skip.
// A truncated sequence takes only its lead byte and the continuation bytes
// present, so that the next character is read from the first byte that did
// not fit.
Utf8Char DecodeUtf8(std::string_view text, std::size_t pos);

// Returns out moved past the UTF-8 form of cp (at most U+10FFFF, not a
// surrogate), written at out: 1 to 4 bytes.
inline char* EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | cp >> 6);
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | cp >> 12);
    *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | cp >> 18);
    *out++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Returns nothing; appends the UTF-8 form of cp (at most U+10FFFF, not a
// surrogate) to out.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace recode

#endif  // RECODE_UTF8_H
