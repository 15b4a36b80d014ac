#include "vnsort/characters.h"

#include "viet/chars.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

namespace vnsort {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A combining mark of U+0300..U+036F is CC 80..CC BF or CD 80..CD AF.
bool IsCombiningMarkAt(const unsigned char* p, const unsigned char* end) {
  if (end - p < 2) return false;
  return (p[0] == 0xCC && IsContinuation(p[1])) || (p[0] == 0xCD && p[1] >= 0x80 && p[1] <= 0xAF);
}

}  // namespace

int DecodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const Utf8Char c = VnDecodeUtf8(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
  if (c.error != UTF8_OK) return 0;
  cp = c.value;
  return c.length;
}

bool IsVietnameseLetter(char32_t cp) {
  const int code = VnUnicodeToViscii(cp);
  return code >= 0 && VnCharClass(code) >= CLASS_VOWEL;
}

std::size_t CharacterAt(const char* p, const char* end, Encoding encoding, bool& letter) {
  if (encoding == ENCODING_VISCII) {
    letter = VnCharClass(*p) >= CLASS_VOWEL;
    return 1;
  }
  const auto* start = reinterpret_cast<const unsigned char*>(p);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  char32_t cp = 0;
  const int length = DecodeUtf8(start, stop, cp);
  // A byte that begins no code point is a character of its own, no letter.
  letter = length > 0 && IsVietnameseLetter(cp);
  const unsigned char* q = start + (length > 0 ? length : 1);
  while (IsCombiningMarkAt(q, stop)) q += 2;
  return static_cast<std::size_t>(q - start);
}

const char* SkipCharacters(const char* p, const char* end, std::size_t n, Encoding encoding) {
  if (encoding == ENCODING_VISCII) return static_cast<std::size_t>(end - p) <= n ? end : p + n;
  for (; n > 0 && p < end; --n) {
    // ASCII not followed by a mark is the common case.
    if (static_cast<unsigned char>(*p) < 0x80 && (end - p < 2 || static_cast<unsigned char>(p[1]) < 0x80)) {
      ++p;
      continue;
    }
    bool letter;
    p += CharacterAt(p, end, encoding, letter);
  }
  return p;
}

}  // namespace vnsort
