// The strict UTF-8 decoder: what it takes as one character, how far each
// kind of bad sequence reaches, and that every code point comes back from
// its encoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "viet/utf8.h"

TEST(VnDecodeUtf8, TakesOneCharacterOrTheBytesOfOneError) {
  struct Case {
    const char* bytes;
    std::size_t length;  // bytes offered
    // For a bad or truncated sequence this is the lead byte; for an overlong form, a surrogate or
    // a number too big it is the number the bytes spell, as 0x2F for E0 80 AF.
    char32_t value;
    // How far a reader moves on, errors included. In E1 BB 61 it is 2, so the a is read next as a
    // character of its own. Only the empty input takes 0, so a loop has to stop at the end by
    // itself.
    int taken;
    Utf8Error error;
    const char* why;
  };
  constexpr Case kCases[] = {
      {"a", 1, 'a', 1, UTF8_OK, "ASCII"},
      {"\0", 1, 0, 1, UTF8_OK, "NUL is a character"},
      {"\xC3\xA1z", 3, 0xE1, 2, UTF8_OK, "two bytes, the next character left alone"},
      {"\xE1\xBB\x87", 3, 0x1EC7, 3, UTF8_OK, "three bytes"},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 4, UTF8_OK, "four bytes"},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF, 4, UTF8_OK, "the last code point"},
      {"\x80", 1, 0x80, 1, UTF8_BAD_BYTE, "a continuation byte"},
      {"\xF8\x88\x80\x80\x80", 5, 0xF8, 1, UTF8_BAD_BYTE, "no five-byte forms"},
      {"\xFF", 1, 0xFF, 1, UTF8_BAD_BYTE, ""},
      {"\xE1\xBB", 2, 0xE1, 2, UTF8_TRUNCATED, "cut short by the end"},
      {"\xE1\xBB" "a", 3, 0xE1, 2, UTF8_TRUNCATED, "cut short by an ASCII byte, which is read next"},
      {"\xE1\xBB\x87", 2, 0xE1, 2, UTF8_TRUNCATED, "the length is the end, not a NUL"},
      {"\xC3", 1, 0xC3, 1, UTF8_TRUNCATED, "a lead byte alone"},
      {"\xC0\x80", 2, 0, 2, UTF8_OVERLONG, "NUL in two bytes"},
      {"\xE0\x80\xAF", 3, 0x2F, 3, UTF8_OVERLONG, "a slash in three"},
      {"\xED\xA0\x80", 3, 0xD800, 3, UTF8_SURROGATE, "the first surrogate"},
      {"\xF4\x90\x80\x80", 4, 0x110000, 4, UTF8_TOO_BIG, "one past U+10FFFF"},
      {"", 0, 0, 0, UTF8_TRUNCATED, "nothing to read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Utf8Char got = VnDecodeUtf8(c.bytes, c.length);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.length, c.taken);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(VnDecodeUtf8, ReadsBackEveryCodePointFromItsEncoding) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates have no valid encoding; the table above has the decoder refuse the first of them.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    char bytes[4];
    const auto n = static_cast<std::size_t>(VnEncodeUtf8(cp, bytes) - bytes);
    // Pins the encoder to the shortest form, as 0x7FF in two bytes and 0x800 in three; a longer
    // one would come back as UTF8_OVERLONG.
    ASSERT_EQ(n, cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u);
    const Utf8Char got = VnDecodeUtf8(bytes, n);
    // ASSERT ends the test at the first bad code point, where EXPECT could report over a million.
    ASSERT_EQ(got.error, UTF8_OK) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(got.value, cp);
    ASSERT_EQ(got.length, static_cast<int>(n));
    // One byte fewer is always cut short.
    if (n > 1) {
      // The last byte is still in the buffer, so this passes only if the decoder goes by the
      // length it is given.
      ASSERT_EQ(VnDecodeUtf8(bytes, n - 1).error, UTF8_TRUNCATED);
    }
  }
}
