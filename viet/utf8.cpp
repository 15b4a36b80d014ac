/*
 * Sizes a character from its lead byte, folds in six bits per continuation byte, and then rejects
 * values that the length or Unicode forbids.
 */
#include "viet/utf8.h"

Utf8Char VnDecodeUtf8(const char* text, std::size_t length) {
  if (length == 0) return {0, 0, UTF8_TRUNCATED};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, UTF8_OK};
  int n;
  char32_t cp;
  char32_t least;  // the smallest code point that needs this length
  if (lead < 0xC0 || lead >= 0xF8) return {lead, 1, UTF8_BAD_BYTE};
  if (lead < 0xE0) {
    n = 2, cp = lead & 0x1Fu, least = 0x80;
  } else if (lead < 0xF0) {
    n = 3, cp = lead & 0x0Fu, least = 0x800;
  } else {
    n = 4, cp = lead & 0x07u, least = 0x10000;
  }
  for (int i = 1; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // i counts the bytes that did fit: E1 BA 41 gives length 2, so the next character starts at
    // 41.
    if (at >= length || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return {lead, i, UTF8_TRUNCATED};
    cp = cp << 6 | (static_cast<unsigned char>(text[at]) & 0x3Fu);
  }
  // C1 81 yields 0x41, below the 0x80 that two bytes need.
  if (cp < least) return {cp, n, UTF8_OVERLONG};
  if (cp >= 0xD800 && cp <= 0xDFFF) return {cp, n, UTF8_SURROGATE};
  if (cp > 0x10FFFF) return {cp, n, UTF8_TOO_BIG};
  return {cp, n, UTF8_OK};
}
