#include "vnsort/characters.h"

#include "viet/chars.h"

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
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  int length;
  char32_t value;
  // The second byte's range excludes overlong forms (E0, F0), surrogates
  // (ED) and what lies beyond U+10FFFF (F4).
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
    value = value << 6 | (p[i] & 0x3Fu);
  }
  cp = value;
  return length;
}

bool IsVietnameseLetter(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  if (cp >= 0x1EA0 && cp <= 0x1EF9) return true;  // Ạ ... ỹ: the Vietnamese block of Latin Extended Additional
  if (cp >= 0xC0 && cp <= 0xFF) {
    // The Latin-1 letters of Vietnamese, capitals and small letters alike:
    // À Á Â Ã, È É Ê, Ì Í, Ò Ó Ô Õ, Ù Ú, Ý.
    switch (cp & ~0x20u) {
      case 0xC0: case 0xC1: case 0xC2: case 0xC3:
      case 0xC8: case 0xC9: case 0xCA:
      case 0xCC: case 0xCD:
      case 0xD2: case 0xD3: case 0xD4: case 0xD5:
      case 0xD9: case 0xDA:
      case 0xDD:
        return true;
      default:
        return false;
    }
  }
  switch (cp) {
    case 0x102: case 0x103:  // Ă ă
    case 0x110: case 0x111:  // Đ đ
    case 0x128: case 0x129:  // Ĩ ĩ
    case 0x168: case 0x169:  // Ũ ũ
    case 0x1A0: case 0x1A1:  // Ơ ơ
    case 0x1AF: case 0x1B0:  // Ư ư
      return true;
    default:
      return false;
  }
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
