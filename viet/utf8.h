// UTF-8, strictly: one character at a time, with the reason when bytes are
// not UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing beyond
// U+10FFFF), and the form of a code point.
//
// Both the converter and the collation keys read UTF-8 through this one
// decoder, so that they agree on where a character begins and on which
// bytes are no character at all.
#ifndef VIET_UTF8_H
#define VIET_UTF8_H

#include <cstddef>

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
  int length;      // bytes taken, at least 1 (0 only for an empty text)
  Utf8Error error;
};

// Returns the character that begins at text[0], reading at most the length
// bytes there: its code point and length with UTF8_OK, or the error with
// the bytes it covers, which are no character.  A truncated sequence takes
// only its lead byte and the continuation bytes present, so that the next
// character is read from the first byte that did not fit; an overlong form,
// a surrogate or a value beyond U+10FFFF takes all the bytes its lead byte
// announces.  For a length of 0 returns {0, 0, UTF8_TRUNCATED}.
Utf8Char VnDecodeUtf8(const char* text, std::size_t length);

// Returns out moved past the UTF-8 form of cp (at most U+10FFFF, not a
// surrogate), written at out: 1 to 4 bytes.
inline char* VnEncodeUtf8(char32_t cp, char* out) {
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

#endif  // VIET_UTF8_H
