/*
 * Decoding gathers the payload bits of a whole sequence first and judges the value afterwards;
 * encoding goes through EncodeUtf8.
 */
#include "recode/utf8.h"

namespace recode {

Utf8Char DecodeUtf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, UTF8_OK};
  int length;
  char32_t cp;
  char32_t least;  // the smallest code point that needs this length
  if (lead < 0xC0 || lead >= 0xF8) return {lead, 1, UTF8_BAD_BYTE};
  if (lead < 0xE0) {
    length = 2, cp = lead & 0x1Fu, least = 0x80;
  } else if (lead < 0xF0) {
    length = 3, cp = lead & 0x0Fu, least = 0x800;
  } else {
    length = 4, cp = lead & 0x07u, least = 0x10000;
  }
  for (int i = 1; i < length; ++i) {
    const std::size_t at = pos + static_cast<std::size_t>(i);
    // The bound is tested before the byte is read. E2 82 41 stops at i = 2, so 41 is read next.
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
      return {lead, i, UTF8_TRUNCATED};
    cp = cp << 6 | (static_cast<unsigned char>(text[at]) & 0x3Fu);
  }
  // C0 80 gets this far: it gathers 0, below the 0x80 that two bytes need.
  if (cp < least) return {cp, length, UTF8_OVERLONG};
  if (cp >= 0xD800 && cp <= 0xDFFF) return {cp, length, UTF8_SURROGATE};
  if (cp > 0x10FFFF) return {cp, length, UTF8_TOO_BIG};
  return {cp, length, UTF8_OK};
}

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  // The end returned less the start is the byte count, at most the 4 that bytes holds.
  out.append(bytes, static_cast<std::size_t>(EncodeUtf8(cp, bytes) - bytes));
}

}  // namespace recode
